#pragma once

#include "gui/item_images.h"
#include "records/records.h"
#include "store/catalog_store.h"

#include <optional>
#include <vector>

// The data a reload task brings into the window. Reading it takes long at merchant scale, so
// it is read apart (any thread, its own connection) and only put in place on the UI thread.
struct ReloadData {
    std::optional<ItemCatalog> items;  // indexed where it was read
    std::vector<bool> picturesPresent; // of each item, read with the items
    std::optional<std::vector<TipoDeCobro>> priceLists;
    std::optional<std::vector<Cliente>> clients;
    std::optional<std::vector<Cotizacion>> quotations; // headers, newest first
};

class MainWindow;

// The kinds whose reading is worth doing apart from the UI thread.
bool isStoreReload(int32_t kind);
// Reads from the store what the task of this kind replaces.
ReloadData readForReload(int32_t kind);
// Puts it in place and does the rest of the task's effect: the in-memory lists, the item
// pictures, the quotation list (and its tab for ShowCotizacionList). UI thread only.
void installReload(MainWindow& window, int32_t kind, ReloadData data);
