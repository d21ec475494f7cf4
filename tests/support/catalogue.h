#pragma once

#include "store/catalog_store.h"

#include <utility>
#include <vector>

// Puts these items in place as the window's catalogue (UI thread).
inline void putCatalogue(std::vector<Item> items) {
    replaceItemCatalog(indexItemCatalog(std::move(items)));
}

// Puts the stored price lists in place as the window's (UI thread).
inline void putStoredPriceLists() {
    priceLists = loadPriceLists();
}
