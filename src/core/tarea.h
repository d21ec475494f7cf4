#pragma once

#include <cstdint>
#include <string>

// A request from one thread to the other.
struct Tarea {
    int32_t kind = 0;
    int32_t id = 0;
    std::string text;
    int32_t formerId = 0; // CotizacionAdoptada: the local id the quotation had here

    bool operator==(const Tarea&) const = default;
};

// The kind numbers are part of the protocol between the two threads and never change.
enum TareaKind : int32_t {
    DownloadItemImage = 2,
    RefreshCotizacion = 3,
    DownloadSounds = 4,
    ShowCotizacionList = 7,
    LogLine = 8,
    CotizacionRefreshed = 10,
    ReloadCotizacionList = 11,
    ReloadNumberFormat = 13,
    ReloadTarifas = 14,
    ReloadClientes = 15,
    ReloadItems = 16,
    ReloadItemsAndTarifas = 17,
    ItemImageReady = 18,
    ConnectionState = 19,
    // A local quotation found on the service (id: the service's id, formerId: the local id).
    CotizacionAdoptada = 20,
    // Whether the disk takes writes (id: a DiskStateValue), for the status line.
    DiskState = 21,
    // Worker: ask the service whether quotation id, whose invoice request got no usable
    // answer, carries an invoice now.
    CheckInvoiceInDoubt = 22,
};
