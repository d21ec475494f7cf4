#pragma once

#include "records/records.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

// The price of an item in a price list; 0 when either is missing.
double priceOf(int32_t listId, int32_t itemId);
// The id of the first price list with exactly this title; -1 when none.
int32_t findPriceListByTitle(const std::string& titulo);

// A line for the item at the price of the list, with the catalogue's texts and VAT.
CotizacionItem makeLine(int32_t itemId, int32_t cant, int32_t listId);

// What a change of quantity did, for the caller to redraw.
struct QuantityOutcome {
    enum Kind { ItemNotInCatalog, LineUpdated, LineRemoved, NoSuchLine };
    Kind kind;
    int index = -1; // the updated line for LineUpdated
    bool operator==(const QuantityOutcome&) const = default;
};

// Adds delta units of the item (buttons, double-click, barcode). Works on the item's first line.
QuantityOutcome adjustQuantity(Cotizacion& quotation, int32_t itemId, int32_t delta);
// The quantity typed in a row's cell, read like C's atol.
QuantityOutcome setLineQuantity(Cotizacion& quotation, int rowIndex, int32_t itemId,
                                const std::string& typed);

struct Totals {
    int64_t units = 0;
    double amount = 0.0;
};
// Units, and the amount from the unit prices as the lines list shows them.
Totals computeTotals(const Cotizacion& quotation);

// The local ids given in this run. assign gives a quotation never saved its id -(now) and
// date now; the id is never one that a stored quotation has or that was given earlier by the
// same object: then the next lower free number. The program keeps one for its whole run.
class LocalIdentities {
  public:
    void assign(Cotizacion& quotation, int64_t now);

  private:
    std::unordered_set<int32_t> assigned_;
};

// One row of the lines list.
struct LineRow {
    std::string id;
    std::string cant;
    int picture = -1; // catalogue position of the item, -1 when it is not in the catalogue
    std::string titulo;
    std::string precio;
    std::string subtotal;
};
LineRow lineRow(const CotizacionItem& line);
std::vector<LineRow> lineRows(const Cotizacion& quotation);

// atol's reading: leading blanks, one sign, digits up to the first other character.
int32_t readQuantityText(const std::string& text);
