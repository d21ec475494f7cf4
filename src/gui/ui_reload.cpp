#include "gui/ui_reload.h"

#include "core/task_queue.h"
#include "gui/main_window.h"
#include "gui/quotation_list_page.h"
#include "platform/ui_thread.h"
#include "store/catalog_store.h"
#include "store/client_store.h"
#include "store/quotation_store.h"

#include <QApplication>
#include <QTabWidget>
#include <thread>

bool isStoreReload(int32_t kind) {
    return kind == ReloadItems || kind == ReloadItemsAndTarifas || kind == ReloadTarifas ||
           kind == ReloadClientes || kind == ShowCotizacionList || kind == ReloadCotizacionList;
}

namespace {
bool passesReloads(int32_t kind) {
    return kind == LogLine || kind == ItemImageReady || kind == ConnectionState ||
           kind == DiskState;
}
} // namespace

std::optional<ReloadRequest> takeReloadRequest(TaskQueue& queue, std::vector<Tarea>& passed,
                                               bool& companionDue) {
    const Tarea first = queue.front();
    if (first.kind == ReloadItems && first.id == 0 && companionDue) {
        // The rest of a change already taken: the worker had not queued it yet.
        queue.popFront();
        companionDue = false;
        return std::nullopt;
    }
    companionDue = false;
    if (first.kind == ReloadItemsAndTarifas && first.id != 0) {
        // The worker queues a change of item 7 as {ReloadItemsAndTarifas, 7} and right behind it
        // {ReloadItems, 0}: that one belongs to the change and rereads nothing more. Any other
        // {ReloadItems, 0} (all items fetched) ends the run and is read whole.
        ReloadRequest request{ReloadItemsAndTarifas, {}};
        const auto belongs = [&companionDue](const Tarea& task) {
            if (task.kind == ReloadItemsAndTarifas && task.id != 0) {
                companionDue = true;
                return true;
            }
            if (task.kind == ReloadItems && task.id == 0 && companionDue) {
                companionDue = false;
                return true;
            }
            return passesReloads(task.kind);
        };
        for (Tarea& task : queue.takeFrontWhile(belongs)) {
            if (task.kind == ReloadItemsAndTarifas)
                request.changedItems.push_back(task.id);
            else if (task.kind != ReloadItems)
                passed.push_back(std::move(task));
        }
        return request;
    }
    // A whole reread sees everything committed before it starts, and a task is queued only
    // once its write has committed: the waiting ones of the same kind are done with it.
    queue.popFront();
    if (first.id == 0 && first.kind == ReloadItems) {
        // Not the rest of a change behind it: taken away, its change would wait for it still,
        // and take a later whole reread for it.
        bool restDue = false;
        queue.removeWhere([&restDue](const Tarea& task) {
            if (task.kind == ReloadItemsAndTarifas && task.id != 0) {
                restDue = true;
                return false;
            }
            if (task.kind == ReloadItems && task.id == 0) {
                const bool rest = restDue;
                restDue = false;
                return !rest;
            }
            if (!passesReloads(task.kind))
                restDue = false;
            return false;
        });
    } else if (first.id == 0) {
        queue.removeAll(first.kind, 0);
    }
    return ReloadRequest{first.kind, {}};
}

ReloadData readForReload(const ReloadRequest& request) {
    ReloadData data;
    const int32_t kind = request.kind;
    if (request.itemChange()) {
        auto changes = readItemChanges(request.changedItems);
        data.itemChangesUnread = !changes;
        if (changes)
            data.itemChanges = std::move(*changes);
        std::vector<int32_t> ids;
        for (const ItemChange& change : data.itemChanges)
            ids.push_back(change.id);
        data.changedPicturesPresent = ItemImages::picturesPresent(ids);
        return data;
    }
    if (kind == ReloadItems || kind == ReloadItemsAndTarifas) {
        std::optional<std::vector<Item>> items;
        if (kind == ReloadItemsAndTarifas) {
            if (std::optional<CatalogueSnapshot> snapshot = loadCatalogue()) {
                items = std::move(snapshot->items);
                data.priceLists = std::move(snapshot->priceLists);
            }
        } else {
            items = readItems();
        }
        // A read that failed installs nothing: the catalogue shown stays whole (the log says
        // why).
        if (!items)
            return data;
        data.items = indexItemCatalog(std::move(*items));
        data.picturesPresent =
            ItemImages::picturesPresent(data.items->items, ItemImages::picturesOnDisk());
        // Queued before the catalogue is put in place: a picture that arrives meanwhile is
        // announced behind this reload, so the window takes it up once it shows the item.
        queuePictureDownloads(ItemImages::missingPictures(data.items->items, data.picturesPresent));
    }
    if (kind == ReloadTarifas)
        data.priceLists = readPriceLists();
    if (kind == ReloadClientes)
        data.clients = loadClientes();
    if (kind == ShowCotizacionList || kind == ReloadCotizacionList)
        data.quotations = listCotizaciones();
    return data;
}

void installReload(MainWindow& window, const ReloadRequest& request, ReloadData data) {
    assertUiThread();
    if (request.itemChange()) {
        // Items that could not be read stay as shown until a whole reread brings them.
        const AppliedChanges applied =
            data.itemChangesUnread
                ? AppliedChanges{}
                : applyItemChanges(itemCatalog, priceLists, std::move(data.itemChanges));
        if (!applied.applied) {
            // A catalogue in no searchable order takes changes only by a whole reread.
            pushTask(uiQueue, ReloadItemsAndTarifas, 0);
            return;
        }
        itemImages.itemsChanged(itemCatalog.items, applied.rowsMoved, applied.ids,
                                data.changedPicturesPresent);
        window.itemsChanged(applied);
        return;
    }
    // What is replaced is freed on another thread: half a million prices and their indexes
    // take tens of milliseconds to free.
    ReloadData replaced;
    if (data.items) {
        replaced.items = replaceItemCatalog(std::move(*data.items));
        itemImages.rebuild(itemCatalog.items, data.picturesPresent);
    }
    if (data.priceLists) {
        replaced.priceLists = std::move(priceLists);
        priceLists = std::move(*data.priceLists);
    }
    if (data.clients) {
        replaced.clients = std::move(clientList);
        clientList = std::move(*data.clients);
    }
    if (replaced.items || replaced.priceLists)
        window.catalogueReplaced(replaced.items.has_value());
    if (data.quotations)
        window.reloadQuotationList(std::move(*data.quotations));
    // The list takes the log's place once the first sync is done, never an editor's: at a
    // million items that is half a minute in, when the counter may be quoting already.
    if (request.kind == ShowCotizacionList && window.tabControl()->currentIndex() == 0) {
        window.showTab(1);
        // Ready for the keys (arrows, Enter), unless a box or dialog has them.
        const QWidget* focus = QApplication::focusWidget();
        if (window.listPage() && (!focus || focus->window() == &window))
            window.listPage()->focusList();
    }
    std::thread([old = std::move(replaced)] {}).detach();
}
