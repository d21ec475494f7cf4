#pragma once

#include "core/tarea.h"
#include "gui/item_images.h"
#include "records/records.h"
#include "store/catalog_changes.h"
#include "store/catalog_store.h"

#include <optional>
#include <vector>

// What a reload task asks for. A change of some items (ReloadItemsAndTarifas naming them) is
// read and applied for those items only; every other kind reads the store whole.
struct ReloadRequest {
    int32_t kind = 0;
    std::vector<int32_t> changedItems;

    bool itemChange() const { return !changedItems.empty(); }
};

// The data a reload task brings into the window. Reading it takes long at merchant scale, so
// it is read apart (any thread, its own connection) and only put in place on the UI thread.
struct ReloadData {
    std::optional<ItemCatalog> items;  // indexed where it was read
    std::vector<bool> picturesPresent; // of each item, read with the items
    std::optional<std::vector<TipoDeCobro>> priceLists;
    std::optional<std::vector<Cliente>> clients;
    std::optional<std::vector<Cotizacion>> quotations; // headers, newest first
    std::vector<ItemChange> itemChanges;               // ascending ids
    bool itemChangesUnread = false;                    // a read failed: nothing to apply
    std::vector<bool> changedPicturesPresent;          // of each changed item
};

class MainWindow;
class TaskQueue;

// The kinds whose reading is worth doing apart from the UI thread.
bool isStoreReload(int32_t kind);

// Takes the reload task at the front of the queue, with what it makes needless: a change of
// items takes every item change right behind it in one request (and the tasks that may pass
// it, returned in `passed` in queue order); a whole reread takes the waiting tasks of its kind,
// whose reading it does. The queue's front must be a store reload. `companionDue` carries
// over from one call to the next whether the last item change still awaits the ReloadItems
// the worker queues behind it: one taken alone is needless, and gives no request.
std::optional<ReloadRequest> takeReloadRequest(TaskQueue& queue, std::vector<Tarea>& passed,
                                               bool& companionDue);

// Reads from the store what the request replaces.
ReloadData readForReload(const ReloadRequest& request);
// Puts it in place and does the rest of the task's effect: the in-memory lists, the item
// pictures, the open editors, the quotation list (and its tab for ShowCotizacionList). UI
// thread only.
void installReload(MainWindow& window, const ReloadRequest& request, ReloadData data);
