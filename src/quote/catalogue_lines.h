#pragma once

#include "records/records.h"

#include <cstdint>
#include <map>
#include <string>

// The lines of an open quotation follow the catalogue, so that the screen shows what the next
// save sends: a save prices every line again from the list chosen then.

// The line as a save sends it now: an item of the catalogue with its current code, title, VAT
// and price in the list; a line whose item left the catalogue keeps what it had.
CotizacionItem currentLine(const CotizacionItem& line, int32_t listId);

// The prices the lines showed before the catalogue changed them, by item, until the quotation
// is saved: the screen marks those lines.
struct EarlierPrices {
    std::map<int32_t, double> byItem;
};

// Brings every line to what a save would send now (currentLine). A line whose shown price
// changed keeps the price it showed first in `earlier`; one whose price came back to it is no
// longer marked. True when any line changed.
bool followCatalogue(Cotizacion& quotation, int32_t listId, EarlierPrices& earlier);
// Forgets the items that have no line any more: one added again is a new line.
void forgetRemovedLines(EarlierPrices& earlier, const Cotizacion& quotation);
// "Precio actualizado: antes $ 4.532,49" for an item whose price the catalogue changed, the
// amount written as money; empty for the others.
std::string updatedPriceNote(const EarlierPrices& earlier, int32_t itemId);
