/*
 * Compares the lines of an open quotation with fresh ones priced from the current catalogue and
 * replaces those that differ. followCatalogue rebuilds each line through currentLine and notes in
 * EarlierPrices the price shown before; updatedPriceNote later turns that entry into text. The map
 * is keyed by item, so two lines of one item share one entry.
 */
#include "quote/catalogue_lines.h"

#include "quote/number_format.h"
#include "quote/working_quotation.h"
#include "store/catalog_store.h"
#include "store/config_store.h"

#include <algorithm>

CotizacionItem currentLine(const CotizacionItem& line, int32_t listId) {
    // makeLine would leave the code and title empty for an item it can't find.
    if (findItem(line.iditem) < 0)
        return line;
    return makeLine(line.iditem, line.cant, listId);
}

bool followCatalogue(Cotizacion& quotation, int32_t listId, EarlierPrices& earlier) {
    bool changed = false;
    for (CotizacionItem& line : quotation.items) {
        CotizacionItem now = currentLine(line, listId);
        if (now == line)
            continue;
        // The person sees the price as the lines print it: a change below that is no change.
        const std::string shownBefore = formatPlain(line.preciou);
        if (formatPlain(now.preciou) != shownBefore) {
            // try_emplace never overwrites, so the first shown price stays: 100 to 120 stores 100,
            // 130 leaves it, and back to 100 erases the entry.
            const auto [first, added] = earlier.byItem.try_emplace(line.iditem, line.preciou);
            if (!added && formatPlain(first->second) == formatPlain(now.preciou))
                earlier.byItem.erase(first);
        }
        line = std::move(now);
        changed = true;
    }
    return changed;
}

void forgetRemovedLines(EarlierPrices& earlier, const Cotizacion& quotation) {
    std::erase_if(earlier.byItem, [&](const auto& entry) {
        return std::none_of(quotation.items.begin(), quotation.items.end(),
                            [&](const CotizacionItem& line) { return line.iditem == entry.first; });
    });
}

std::string updatedPriceNote(const EarlierPrices& earlier, int32_t itemId) {
    const auto found = earlier.byItem.find(itemId);
    if (found == earlier.byItem.end())
        return {};
    // Written as the totals write money: the note is read beside them.
    return "Precio actualizado: antes " + formatMoney(found->second);
}
