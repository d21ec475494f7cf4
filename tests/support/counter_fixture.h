/*
 * Prepares the state that counter tests work on and records what the desk does. SetUp() fetches
 * the demo data into the store, loads it from there into the global catalogue, price lists and
 * clients, and then empties the queues and the request log, so that a test sees only its own
 * effects. desk() builds a CounterDesk whose callbacks write into the fixture's fields. TearDown()
 * clears those globals before the base class takes down the rest.
 */
#pragma once

#include "core/workspace.h"
#include "counter/counter_desk.h"
#include "counter/editor_contents.h"
#include "platform/recording_clipboard.h"
#include "platform/recording_prompts.h"
#include "quote/working_quotation.h"
#include "store/catalog_store.h"
#include "store/client_store.h"
#include "store/config_store.h"
#include "support/catalogue.h"
#include "support/demo_fixture.h"
#include "sync/entity_refresh.h"

#include <ctime>
#include <filesystem>
#include <fstream>

// The demo merchant downloaded into the store and loaded into memory, as the window has it,
// with the boxes answered by a double and documents opened by one.
class CounterTest : public DemoServiceTest {
  protected:
    void SetUp() override {
        DemoServiceTest::SetUp();
        createWorkspace();
        ASSERT_TRUE(fetchConfig());
        ASSERT_TRUE(fetchItems());
        ASSERT_TRUE(fetchTarifas());
        ASSERT_TRUE(fetchClientes());
        putCatalogue(loadItems());
        putStoredPriceLists();
        clientList = loadClientes();
        currentNumberFormat = loadNumberFormat();
        // Tests pick lists and items from this data, so too little of it stops them here.
        ASSERT_GE(priceLists.size(), 2u);
        ASSERT_GE(itemCatalog.items.size(), 10u);
        uiQueue.clear();
        urgentQueue.clear();
        backgroundQueue.clear();
        server->clearRequests();
        setPrompts(&prompts);
    }

    void TearDown() override {
        // The global pointer refers to a member of this fixture and must be gone before the
        // fixture is destroyed.
        setPrompts(nullptr);
        putCatalogue({});
        priceLists.clear();
        clientList.clear();
        DemoServiceTest::TearDown();
    }

    // The callbacks capture this fixture, so a desk must not outlive it. Desks made in one test
    // add to the same records, and the clock callback reads deskSeconds at each call, so a test
    // can move time by assigning it.
    CounterDesk desk() {
        return CounterDesk{
            prompts,
            documents,
            identities,
            [this](int32_t id) { refreshed.push_back(id); },
            [this](std::string_view text) { appended += text; },
            [this](int32_t localId, int32_t id) { renumbered.emplace_back(localId, id); },
            [this] { return deskSeconds; }};
    }

    // The first items that have a price in the list.
    std::vector<int32_t> pricedItems(const TipoDeCobro& list, size_t count) const {
        // Items keep their catalogue order, and the result is shorter than count when too few have
        // a price above zero.
        std::vector<int32_t> ids;
        for (const Item& item : itemCatalog.items)
            if (ids.size() < count && priceOf(list.id, item.id) > 0)
                ids.push_back(item.id);
        return ids;
    }

    EditorContents contents(const std::vector<LineQuantity>& rows,
                            const std::string& listTitle) const {
        // The header carries labels and a list title as text, not the codes or ids behind them.
        EditorContents c;
        c.header.titulo = "Obra Pérez";
        c.header.nombre = "Ana Pérez";
        c.header.direccion = "Calle 1";
        c.header.numdoc = "20123456789";
        c.header.documentTypeLabel = "CUIT";
        c.header.ivaCategoryLabel = "Consumidor Final";
        c.header.priceListTitle = listTitle;
        c.rows = rows;
        return c;
    }

    static bool isPdf(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        char head[5] = {};
        file.read(head, 5);
        // A missing or shorter file yields fewer than five bytes and so is no PDF.
        return file.gcount() == 5 && std::string(head, 5) == "%PDF-";
    }

    RecordingPrompts prompts;
    RecordingDocumentOpener documents;
    LocalIdentities identities;
    std::vector<int32_t> refreshed;
    // Each pair holds the local id first and then the id that replaced it.
    std::vector<std::pair<int32_t, int32_t>> renumbered;
    std::string appended;
    int64_t deskSeconds = std::time(nullptr); // the flows' clock
};
