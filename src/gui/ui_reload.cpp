#include "gui/ui_reload.h"

#include "core/tarea.h"
#include "gui/main_window.h"
#include "platform/ui_thread.h"
#include "store/catalog_store.h"
#include "store/client_store.h"
#include "store/quotation_store.h"

#include <QTabWidget>
#include <future>
#include <thread>

bool isStoreReload(int32_t kind) {
    return kind == ReloadItems || kind == ReloadItemsAndTarifas || kind == ReloadTarifas ||
           kind == ReloadClientes || kind == ShowCotizacionList || kind == ReloadCotizacionList;
}

ReloadData readForReload(int32_t kind) {
    ReloadData data;
    // The prices are read beside the items, on a connection of their own: at a million items
    // each takes about a second.
    std::future<std::vector<TipoDeCobro>> prices;
    if (kind == ReloadItemsAndTarifas)
        prices = std::async(std::launch::async, [] { return loadPriceLists(); });
    if (kind == ReloadItems || kind == ReloadItemsAndTarifas) {
        data.items = indexItemCatalog(loadItems());
        data.picturesPresent =
            ItemImages::picturesPresent(data.items->items, ItemImages::picturesOnDisk());
        // Queued before the catalogue is put in place: a picture that arrives meanwhile is
        // announced behind this reload, so the window takes it up once it shows the item.
        queuePictureDownloads(ItemImages::missingPictures(data.items->items, data.picturesPresent));
    }
    if (kind == ReloadTarifas)
        data.priceLists = loadPriceLists();
    if (prices.valid())
        data.priceLists = prices.get();
    if (kind == ReloadClientes)
        data.clients = loadClientes();
    if (kind == ShowCotizacionList || kind == ReloadCotizacionList)
        data.quotations = listCotizaciones();
    return data;
}

void installReload(MainWindow& window, int32_t kind, ReloadData data) {
    assertUiThread();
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
        ++priceListsGeneration;
    }
    if (data.clients) {
        replaced.clients = std::move(clientList);
        clientList = std::move(*data.clients);
    }
    if (data.quotations)
        window.reloadQuotationList(std::move(*data.quotations));
    // The list takes the log's place once the first sync is done, never an editor's: at a
    // million items that is half a minute in, when the counter may be quoting already.
    if (kind == ShowCotizacionList && window.tabControl()->currentIndex() == 0)
        window.showTab(1);
    std::thread([old = std::move(replaced)] {}).detach();
}
