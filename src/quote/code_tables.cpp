/*
 * Holds two fixed tables of codes with their labels and looks rows up in either direction by a
 * linear, exact comparison.
 */
#include "quote/code_tables.h"

const CodeTable ivaCategories = {
    {"0", "-- Seleccione --"}, {"1", "IVA Responsable Inscripto"}, {"4", "IVA Sujeto Exento"},
    {"5", "Consumidor Final"}, {"6", "Responsable Monotributo"},
};

const CodeTable documentTypes = {
    {"0", "-- Seleccione --"}, {"80", "CUIT"}, {"86", "CUIL"}, {"96", "DNI"},
    {"99", "Sin Identificar"},
};

// The placeholder row yields "0", so an empty result means that no row has the label.
std::string codeForLabel(const CodeTable& table, const std::string& label) {
    for (const auto& row : table)
        if (row.label == label)
            return row.code;
    return {};
}

std::optional<std::string> labelForCode(const CodeTable& table, const std::string& code) {
    for (const auto& row : table)
        if (row.code == code)
            return row.label;
    return std::nullopt;
}
