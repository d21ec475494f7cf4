#pragma once

#include "quote/catalogue_lines.h"
#include "records/records.h"

#include <cstdint>
#include <string>
#include <vector>

// The header controls of an editor as the user left them: texts already cut and in UTF-8,
// the selectors as the labels they show.
struct HeaderTexts {
    std::string titulo;
    std::string nombre;
    std::string direccion;
    std::string dataextra;
    std::string numdoc;
    std::string documentTypeLabel;
    std::string priceListTitle;
    std::string ivaCategoryLabel;
    bool reservado = false;
};

// One row of the lines list: the item and the quantity it shows.
struct LineQuantity {
    int32_t iditem = 0;
    int32_t cant = 0;
};

// Everything a save reads from the editor's controls.
struct EditorContents {
    HeaderTexts header;
    std::vector<LineQuantity> rows;
    // The quotation as the store held it when the editor opened it or last saved it (the
    // working quotation changes as lines are added): a save updates it. Without one, or with
    // id 0, nothing is compared.
    Cotizacion* opened = nullptr;
    // The prices the lines showed before the catalogue changed them: a save that stores the
    // quotation sends the lines as they are now, and forgets them.
    EarlierPrices* earlierPrices = nullptr;
};

// Writes the header into the working quotation: the codes of the labels shown (empty when a
// label is unknown), the price list by its title (-1 for none).
void readHeader(Cotizacion& quotation, const HeaderTexts& header);
