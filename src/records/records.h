#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Plain records of the local store. Values: callers own their copies.

struct Item {
    int32_t id = 0;
    int32_t stock = 0;
    std::string codigo{};
    std::string titulo{};
    std::string detalle{};
    std::string buscables{};
    std::string barcode{};
    double ivap = 0.0;

    bool operator==(const Item&) const = default;
};

struct Tarifa {
    int32_t iditem = 0;
    double precio = 0.0;

    bool operator==(const Tarifa&) const = default;
};

struct TipoDeCobro {
    int32_t id = 0;
    std::string titulo{};
    // Sorted by item id by indexTarifas(), entries of one item in stored order: a search finds
    // the first. No separate index: at five lists of a million prices a hash index took 200 MB.
    std::vector<Tarifa> tarifas{};

    bool operator==(const TipoDeCobro&) const = default;
};

struct CotizacionItem {
    int32_t iditem = 0;
    int32_t cant = 0;
    std::string codigo{};
    std::string titulo{};
    double preciou = 0.0;
    double ivap = 0.0;

    bool operator==(const CotizacionItem&) const = default;
};

struct Cotizacion {
    int32_t id = 0;
    int64_t fecha = 0;
    int32_t idfactura = 0;
    int32_t reservado = 0;
    int32_t tipocobro = 0;
    std::string titulo{};
    std::string nombre{};
    std::string numdoc{};
    std::string tipodoc = "0";
    std::string tiporesponsable = "0";
    std::string direccion{};
    std::string dataextra{};
    std::string snfactura{};
    int32_t incompleta = 0;
    double importe = 0.0;
    int32_t nitems = 0;
    int32_t lineas = 0;
    std::vector<CotizacionItem> items{};

    bool operator==(const Cotizacion&) const = default;
};

struct Cliente {
    int32_t id = 0;
    int32_t fecha = 0;
    std::string tiporesponsable{};
    std::string tipodoc{};
    std::string numdoc{};
    std::string nombre{};
    std::string direccion{};
    std::string alias{};
    std::string dataextra{};
    std::string buscables{}; // built at load, never stored
};

struct NumberFormat {
    int32_t numdec = 0;
    std::string divisa{};
    std::string sepmil{};
    std::string sepdec{};
};

struct Notificacion {
    int64_t id = 0;
    int32_t fecha = 0;
    std::string notificacion{};
    int32_t datalong = 0;
    std::string datastring{};
};
