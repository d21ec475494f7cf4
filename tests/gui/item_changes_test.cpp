#include "core/task_queue.h"
#include "core/workspace.h"
#include "demo_files.h"
#include "gui/editor/quotation_editor.h"
#include "gui/item_images.h"
#include "gui/main_window.h"
#include "quote/item_filter.h"
#include "quote/number_format.h"
#include "store/catalog_store.h"
#include "support/catalogue.h"
#include "support/pictures.h"
#include "support/pump.h"
#include "support/store_fixture.h"
#include "sync/entity_refresh.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

const char* const words[] = {"tornillo", "tuerca", "acero", "bronce", "clavo", "martillo"};

} // namespace

// Changes of single items reach the window as changes of those items: after any sequence of
// changes, deletions and re-insertions, the window holds exactly what a whole reread gives.
class ItemChangesTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        std::filesystem::create_directories("quiltra-data/img");
        replaceTiposDeCobro(json(R"([{"id":3,"nombre":"Lista"},{"id":5,"nombre":"Cuotas"}])"));
        for (int32_t id = 2; id <= 40; id += 2)
            storeItem(id);
        uiQueue.clear();
        backgroundQueue.clear();
        putCatalogue(loadItems());
        putStoredPriceLists();
        readPicturesOnDisk();
        backgroundQueue.clear();
        window = std::make_unique<MainWindow>();
        window->resize(1180, 720);
        window->buildMainUi();
        window->show();
    }
    void TearDown() override {
        window.reset();
        putCatalogue({});
        itemImages.rebuild({}, {});
        priceLists.clear();
        backgroundQueue.clear();
        StoreTest::TearDown();
    }

    // What the worker does for an "updateItem" the service answered: the item and its prices
    // stored, the change queued for the window.
    void storeItem(int32_t id) {
        Json::Value item;
        item["id"] = id;
        item["titulo"] = std::string(words[random() % 6]) + " " + std::to_string(id);
        item["buscables"] = "*" + std::string(words[random() % 6]) + "*" + words[random() % 6];
        item["stock"] = static_cast<int>(random() % 100);
        item["barcode"] = "B" + std::to_string(random() % 1000);
        Json::Value prices(Json::arrayValue);
        for (const int list : {3, 5, 7}) // 7 is no list of the store's: never shown
            if (random() % 3 != 0) {
                Json::Value price;
                price["idtc"] = list;
                price["precio"] = static_cast<double>(random() % 10000) / 100;
                prices.append(price);
            }
        ASSERT_TRUE(upsertItem(item));
        ASSERT_TRUE(upsertItemPrices(id, prices));
        if (random() % 2 == 0)
            std::ofstream(itemImagePath(id), std::ios::binary) << itemBitmap(id);
        pushTask(uiQueue, ReloadItemsAndTarifas, id);
        pushTask(uiQueue, ReloadItems, 0);
    }

    // The window's data against a whole reread of the store.
    void expectWindowHoldsTheStore(const std::string& round) {
        EXPECT_EQ(itemCatalog.items, loadItems()) << round;
        EXPECT_EQ(priceLists, loadPriceLists()) << round;
        ASSERT_EQ(itemImages.size(), static_cast<int>(itemCatalog.items.size())) << round;
        for (size_t i = 0; i < itemCatalog.items.size(); ++i) {
            const bool onDisk = std::filesystem::exists(itemImagePath(itemCatalog.items[i].id));
            EXPECT_EQ(itemImages.isPlaceholder(static_cast<int>(i)), !onDisk) << round << " " << i;
        }
    }

    std::minstd_rand random{20261216};
    std::unique_ptr<MainWindow> window;
};

TEST_F(ItemChangesTest, AnySequenceOfChangesLeavesWhatAWholeRereadGives) {
    QuotationEditor* unfiltered = window->openQuotationEditor(0);
    QuotationEditor* filtered = window->openQuotationEditor(0);
    auto* filter = filtered->findChild<QLineEdit*>("1001");
    filter->setText("acero");
    for (int round = 0; round < 40; ++round) {
        const uint64_t readsBefore = window->storeReadsStarted();
        const int steps = 1 + static_cast<int>(random() % 12);
        for (int step = 0; step < steps; ++step) {
            const auto id = static_cast<int32_t>(1 + random() % 50);
            if (random() % 4 == 0) {
                deleteLocalItem(id); // the worker's answer to "delItem"
            } else {
                storeItem(id);
                if (random() % 3 == 0)
                    uiQueue.push(Tarea{ItemImageReady, id, ""});
            }
            if (random() % 3 == 0)
                uiQueue.push(Tarea{LogLine, 0, "línea\n"});
        }
        ASSERT_TRUE(runThroughPump(*window, Tarea{LogLine, 0, "fin\n"}));
        const std::string name = "round " + std::to_string(round);
        expectWindowHoldsTheStore(name);
        // Taken together: one read of the store for the whole burst.
        EXPECT_EQ(window->storeReadsStarted(), readsBefore + 1) << name;
        EXPECT_EQ(unfiltered->itemModel().rows(), filterItems("", false)) << name;
        EXPECT_EQ(filtered->itemModel().rows(), filterItems("acero", false)) << name;
    }
}

// A whole reread still follows "all items fetched", and a reread of a kind that is waiting
// again behind it is not done twice.
TEST_F(ItemChangesTest, WholeRereadsStayAndCollapse) {
    storeItem(3);
    uiQueue.push(Tarea{ReloadItems, 0, ""}); // "getall" done
    uiQueue.push(Tarea{ReloadTarifas, 0, ""});
    uiQueue.push(Tarea{ReloadTarifas, 0, ""});
    uiQueue.push(Tarea{ConnectionState, 1, ""});
    uiQueue.push(Tarea{ReloadTarifas, 0, ""});
    const uint64_t readsBefore = window->storeReadsStarted();
    ASSERT_TRUE(runThroughPump(*window, Tarea{LogLine, 0, "fin\n"}));
    // The change, the whole items, the price lists once.
    EXPECT_EQ(window->storeReadsStarted(), readsBefore + 3);
    expectWindowHoldsTheStore("whole");
    EXPECT_EQ(window->statusText()->text(), "Conectado");
}

// The open list shows a changed price and title within the next reads, keeps the selected row
// and its place, and loses a deleted item.
TEST_F(ItemChangesTest, AnOpenListFollowsChangesInPlace) {
    for (int32_t id = 100; id < 400; ++id)
        storeItem(id);
    ASSERT_TRUE(runThroughPump(*window, Tarea{LogLine, 0, "fin\n"}));
    QuotationEditor* editor = window->openQuotationEditor(0);
    editor->findChild<QComboBox*>("1020")->setCurrentText("Lista");
    editor->selectorChanged();
    UniformRowView* list = editor->itemList();
    ItemListModel& model = editor->itemModel();
    ASSERT_TRUE(processEventsUntil([&] { return list->isVisible(); }));
    const int selectedRow = model.rowOf(250);
    list->selectRow(selectedRow);
    list->scrollTo(model.index(model.rowOf(240), 1), QAbstractItemView::PositionAtTop);
    const int32_t topId = model.idAt(list->rowAt(0));

    upsertItem(json(R"({"id":251,"titulo":"Nuevo titulo","stock":77})"));
    upsertItemPrices(251, json(R"([{"idtc":3,"precio":321.5}])"));
    pushTask(uiQueue, ReloadItemsAndTarifas, 251);
    pushTask(uiQueue, ReloadItems, 0);
    deleteLocalItem(120); // above the rows on screen: they move up by one
    storeItem(41);        // a new one above them too
    ASSERT_TRUE(runThroughPump(*window, Tarea{LogLine, 0, "fin\n"}));

    EXPECT_EQ(model.rowOf(120), -1);
    ASSERT_GE(model.rowOf(41), 0);
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(model.idAt(selected[0].row()), 250);
    EXPECT_EQ(model.idAt(list->rowAt(0)), topId);
    const int row = model.rowOf(251);
    EXPECT_EQ(model.index(row, 3).data().toString(), "Nuevo titulo");
    EXPECT_EQ(model.index(row, 2).data().toString(), "77");
    EXPECT_EQ(model.index(row, 4).data().toString().toStdString(), formatPlain(321.5));
}

// The worker queues the rest of a change a moment after its start: taken apart, it still
// rereads nothing; a ReloadItems that follows no change is read whole.
TEST_F(ItemChangesTest, TheRestOfAChangeQueuedLateRereadsNothing) {
    upsertItem(json(R"({"id":3,"titulo":"Tres"})"));
    pushTask(uiQueue, ReloadItemsAndTarifas, 3);
    const uint64_t before = window->storeReadsStarted();
    ASSERT_TRUE(runThroughPump(*window, Tarea{LogLine, 0, "a\n"}));
    EXPECT_EQ(window->storeReadsStarted(), before + 1);
    ASSERT_TRUE(runThroughPump(*window, Tarea{ReloadItems, 0, ""}));
    EXPECT_EQ(window->storeReadsStarted(), before + 1);
    ASSERT_TRUE(runThroughPump(*window, Tarea{ReloadItems, 0, ""}));
    EXPECT_EQ(window->storeReadsStarted(), before + 2);
    expectWindowHoldsTheStore("late");
}

// A whole reread ("getall" done) takes the waiting whole rereads with it, but never the rest of
// an item change queued behind it: taken away, a later "getall" would be taken for that rest
// and not read at all.
TEST_F(ItemChangesTest, AWholeRereadLeavesAChangeBehindItItsRest) {
    uiQueue.push(Tarea{ReloadItems, 0, ""}); // "getall" done
    storeItem(3);                            // a change and its rest
    ASSERT_TRUE(runThroughPump(*window, Tarea{LogLine, 0, "a\n"}));
    expectWindowHoldsTheStore("change");

    // The next "getall": items stored in bulk, read whole.
    ASSERT_TRUE(upsertItem(json(R"({"id":5,"titulo":"Cinco"})")));
    const uint64_t before = window->storeReadsStarted();
    ASSERT_TRUE(runThroughPump(*window, Tarea{ReloadItems, 0, ""}));
    EXPECT_EQ(window->storeReadsStarted(), before + 1);
    expectWindowHoldsTheStore("getall");
}
