#pragma once

#include "records/records.h"
#include "store/catalog_store.h"

#include <optional>
#include <utility>
#include <vector>

// One item as the store holds it now: its row (none once deleted) and its price in each list.
struct ItemChange {
    int32_t id = 0;
    std::optional<Item> item;
    std::vector<std::pair<int32_t, double>> prices; // (price list id, price)
};

// The current state of these items, read in one moment (any thread, its own connection).
// Nothing when a read failed: an item that could not be read is no deleted item.
std::optional<std::vector<ItemChange>> readItemChanges(std::vector<int32_t> itemIds);

struct AppliedChanges {
    // False when the catalogue is in an order no change can be put into: read it whole.
    bool applied = false;
    // Items came or went: the positions behind them moved.
    bool rowsMoved = false;
    // The changed items, ascending, once each.
    std::vector<int32_t> ids;
};

// Puts the changes in place as a whole reread would have them: the items in id order, each
// list's prices in item order. Costs what the changes touch, plus one pass over the items (or
// over a list's prices) where items (or prices) came or went.
AppliedChanges applyItemChanges(ItemCatalog& catalog, std::vector<TipoDeCobro>& lists,
                                std::vector<ItemChange> changes);
