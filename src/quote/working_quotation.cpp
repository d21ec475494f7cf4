/*
 * Edits the lines of a quotation in memory and prepares what the editor shows of them. Quantity
 * changes find the item's first line, then update or erase it, and report the outcome so that the
 * caller can redraw. makeLine fills a line from the catalogue and a price list, while
 * computeTotals and lineRow read the finished lines. LocalIdentities stands apart: it gives a
 * quotation with id 0 a free local id.
 */
#include "quote/working_quotation.h"

#include "core/number_text.h"
#include "quote/number_format.h"
#include "store/catalog_store.h"
#include "store/quotation_store.h"

#include <cctype>
#include <cstdlib>
#include <limits>
#include <unordered_set>

double priceOf(int32_t listId, int32_t itemId) {
    return findPrice(listId, itemId);
}

int32_t findPriceListByTitle(const std::string& titulo) {
    for (const auto& list : priceLists)
        if (list.titulo == titulo)
            return list.id;
    return -1;
}

CotizacionItem makeLine(int32_t itemId, int32_t cant, int32_t listId) {
    CotizacionItem line;
    line.iditem = itemId;
    line.cant = cant;
    // An item that is not in the catalogue leaves the code and title empty and the VAT at 0; its
    // price is still looked up.
    if (const int position = findItem(itemId); position >= 0) {
        const Item& item = itemCatalog.items[static_cast<size_t>(position)];
        line.codigo = item.codigo;
        line.titulo = item.titulo;
        line.ivap = item.ivap;
    }
    line.preciou = priceOf(listId, itemId);
    return line;
}

namespace {
int firstLineOf(const Cotizacion& quotation, int32_t itemId) {
    for (size_t j = 0; j < quotation.items.size(); ++j)
        if (quotation.items[j].iditem == itemId)
            return static_cast<int>(j);
    return -1;
}

int32_t clampToInt32(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
} // namespace

QuantityOutcome adjustQuantity(Cotizacion& quotation, int32_t itemId, int32_t delta) {
    if (findItem(itemId) < 0)
        return {QuantityOutcome::ItemNotInCatalog};
    int j = firstLineOf(quotation, itemId);
    if (j < 0) {
        // The blank line has quantity 0, so delta becomes the quantity. With a delta of 0 or less
        // it is erased again below and the outcome is LineRemoved.
        quotation.items.push_back(CotizacionItem{});
        j = static_cast<int>(quotation.items.size()) - 1;
    }
    // Added in 64 bits, since the sum may pass the int32_t range: 2147483647 plus 1 is clamped
    // back to 2147483647. Going below zero counts as zero, so 2 units with delta -5 remove the
    // line.
    int64_t q = static_cast<int64_t>(quotation.items[static_cast<size_t>(j)].cant) + delta;
    if (q < 0)
        q = 0;
    if (q == 0) {
        quotation.items.erase(quotation.items.begin() + j);
        return {QuantityOutcome::LineRemoved};
    }
    // The whole line is made again, so a change of quantity also brings the current texts and the
    // price in the quotation's own list (tipocobro).
    quotation.items[static_cast<size_t>(j)] =
        makeLine(itemId, clampToInt32(q), quotation.tipocobro);
    return {QuantityOutcome::LineUpdated, j};
}

int32_t readQuantityText(const std::string& text) {
    return clampToInt32(readLeadingInteger(text));
}

QuantityOutcome setLineQuantity(Cotizacion& quotation, int rowIndex, int32_t itemId,
                                const std::string& typed) {
    const int j = firstLineOf(quotation, itemId);
    if (j < 0)
        return {QuantityOutcome::NoSuchLine};
    const int32_t cant = readQuantityText(typed);
    // Only the quantity changes here; unlike adjustQuantity, the line keeps its price and texts.
    quotation.items[static_cast<size_t>(j)].cant = cant;
    if (cant >= 1)
        return {QuantityOutcome::LineUpdated, j};
    // The row index is the line's index; fall back to the found line if they ever disagree.
    const bool rowValid = rowIndex >= 0 && rowIndex < static_cast<int>(quotation.items.size()) &&
                          quotation.items[static_cast<size_t>(rowIndex)].iditem == itemId;
    quotation.items.erase(quotation.items.begin() + (rowValid ? rowIndex : j));
    return {QuantityOutcome::LineRemoved};
}

// Each price is rounded to its shown text and read back before it is multiplied: with two
// decimals, 3 units at 10.126 add 3 × 10.13 = 30.39, not 30.378.
Totals computeTotals(const Cotizacion& quotation) {
    Totals totals;
    for (const auto& line : quotation.items) {
        totals.units += line.cant;
        totals.amount += line.cant * readFixedText(formatPlain(line.preciou));
    }
    return totals;
}

void LocalIdentities::assign(Cotizacion& quotation, int64_t now) {
    if (quotation.id != 0)
        return;
    // With now at 1700000000 the first candidate is -1700000000, and if that is taken,
    // -1700000001. Zero is skipped because it marks a quotation without an id. assigned_ covers
    // ids given in this run that the store may not hold yet.
    auto candidate = static_cast<int32_t>(-now);
    while (candidate == 0 || assigned_.contains(candidate) || cotizacionExists(candidate) ||
           adoptedIdOf(candidate) != 0)
        --candidate;
    assigned_.insert(candidate);
    quotation.id = candidate;
    quotation.fecha = now;
}

// The subtotal multiplies the unrounded price and rounds the product.
LineRow lineRow(const CotizacionItem& line) {
    return LineRow{std::to_string(line.iditem), std::to_string(line.cant),
                   findItem(line.iditem),       line.titulo,
                   formatPlain(line.preciou),   formatPlain(line.cant * line.preciou)};
}

std::vector<LineRow> lineRows(const Cotizacion& quotation) {
    std::vector<LineRow> rows;
    rows.reserve(quotation.items.size());
    for (const auto& line : quotation.items)
        rows.push_back(lineRow(line));
    return rows;
}
