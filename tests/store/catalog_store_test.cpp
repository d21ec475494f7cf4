#include "store/catalog_changes.h"
#include "store/catalog_store.h"
#include "support/catalogue.h"
#include "support/store_fixture.h"

#include <thread>

class CatalogTest : public StoreTest {
  protected:
    void TearDown() override {
        setBetweenCatalogueReads(nullptr);
        putCatalogue({});
        priceLists.clear();
        StoreTest::TearDown();
    }

    // Item id with price id in list 1, written in one commit.
    static void addPricedItem(int id) {
        beginTransaction();
        upsertItem(json(R"({"id":)" + std::to_string(id) + R"(,"titulo":"t"})"));
        upsertItemPrices(id, json(R"([{"idtc":1,"precio":)" + std::to_string(id) + "}]"));
        endTransaction();
    }

    // Whether every item has its price and every price its item.
    static bool ofOneMoment(const CatalogueSnapshot& snapshot) {
        if (snapshot.priceLists.size() != 1 ||
            snapshot.priceLists[0].tarifas.size() != snapshot.items.size())
            return false;
        for (size_t i = 0; i < snapshot.items.size(); ++i)
            if (snapshot.priceLists[0].tarifas[i].iditem != snapshot.items[i].id)
                return false;
        return true;
    }
};

TEST_F(CatalogTest, ItemsAreStoredFromJsonAndReplacedWhole) {
    upsertItem(json(R"({"id":7,"codigo":"T-7","titulo":"Tornillo","stock":40,"iva":21,
                        "detalle":"acero","buscables":"*tornillo*","barcode":"779001"})"));
    upsertItem(json(R"({"id":8,"codigo":"X","titulo":"Sin barcode ni iva"})"));
    upsertItem(json(R"({"id":7,"titulo":"Tornillo nuevo"})"));
    upsertItem(json(R"({"titulo":"sin id"})"));        // never stored as item 0
    upsertItem(json(R"([1,2,3])"));                    // not an object
    upsertItem(json(R"({"id":"9","stock":"mucho"})")); // a number as text; wrong types read 0

    const auto items = loadItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].id, 9);
    EXPECT_EQ(items[2].stock, 0);
    EXPECT_EQ(items[0].id, 7);
    EXPECT_EQ(items[0].titulo, "Tornillo nuevo");
    EXPECT_EQ(items[0].codigo, "");
    EXPECT_EQ(items[0].barcode, "");
    EXPECT_EQ(items[1].barcode, "");
    EXPECT_DOUBLE_EQ(items[1].ivap, 0.0);
}

TEST_F(CatalogTest, PricesAreUpsertedPerPairAndIndexedPerList) {
    replaceTiposDeCobro(json(R"([{"id":1,"nombre":"Lista"},{"id":2,"nombre":"Mayorista"}])"));
    upsertItemPrices(7, json(R"([{"idtc":1,"precio":10.5},{"idtc":2,"precio":9}])"));
    upsertListPrices(2, json(R"([{"id":7,"precio":8.25},{"id":8,"precio":3}])"));
    upsertListPrices(3, json(R"([{"id":7,"precio":1}])")); // a list that does not exist

    putStoredPriceLists();
    ASSERT_EQ(priceLists.size(), 2u);
    EXPECT_EQ(priceLists[1].titulo, "Mayorista");
    EXPECT_DOUBLE_EQ(findPrice(1, 7), 10.5);
    EXPECT_DOUBLE_EQ(findPrice(2, 7), 8.25);
    EXPECT_DOUBLE_EQ(findPrice(2, 8), 3.0);
    EXPECT_DOUBLE_EQ(findPrice(1, 8), 0.0);              // item without a price in the list
    EXPECT_DOUBLE_EQ(findPrice(3, 7), 0.0);              // list never loaded
    EXPECT_EQ(count("SELECT count(*) FROM tarifas"), 4); // (7,2) replaced in place

    // Ids sent as text read like numbers; missing ones read 0, and no price is stored for item
    // or list 0.
    upsertListPrices(2, json(R"([{"id":"9","precio":1},{"precio":2}])"));
    upsertItemPrices(9, json(R"([{"idtc":"1","precio":1},{"precio":2}])"));
    upsertListPrices(0, json(R"([{"id":7,"precio":1}])"));
    upsertItemPrices(0, json(R"([{"idtc":1,"precio":1}])"));
    EXPECT_EQ(count("SELECT count(*) FROM tarifas WHERE iditem=0 OR idtipodecobro=0"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM tarifas"), 6); // (9,2) and (9,1) added
}

TEST_F(CatalogTest, LookupsGiveTheFirstMatchLikeALinearScan) {
    putCatalogue(
        {Item{.id = 5}, Item{.id = 9, .titulo = "primero"}, Item{.id = 9, .titulo = "segundo"}});
    EXPECT_EQ(findItem(9), 1);
    EXPECT_EQ(findItem(5), 0);
    EXPECT_EQ(findItem(4), -1);

    TipoDeCobro list{.id = 1, .titulo = "L", .tarifas = {{9, 1.0}, {9, 2.0}}};
    indexTarifas(list);
    priceLists = {TipoDeCobro{.id = 1, .titulo = "L", .tarifas = {{9, 7.0}}}, list};
    indexTarifas(priceLists[0]);
    EXPECT_DOUBLE_EQ(findPrice(1, 9), 7.0); // the first list with the id wins

    putCatalogue({});
    EXPECT_EQ(findItem(9), -1);
}

// A cursor gives what a linear scan for the first entry gives, whatever the order of the
// look-ups: ascending with gaps, descending, repeated, before the first and past the last.
TEST_F(CatalogTest, APriceCursorAgreesWithALinearScanInAnyOrder) {
    const std::vector<Tarifa> stored = {{9, 9.5}, {2, 2.5}, {40, 40.5}, {2, 99.0},
                                        {5, 5.5}, {7, 7.5}, {300, 3.0}, {41, 41.5}};
    const auto linear = [&](int32_t id) {
        for (const Tarifa& t : stored)
            if (t.iditem == id)
                return t.precio;
        return 0.0;
    };
    priceLists = {TipoDeCobro{.id = 3, .titulo = "L", .tarifas = stored}};
    indexTarifas(priceLists[0]);
    const std::vector<std::vector<int32_t>> orders = {
        {1, 2, 3, 5, 7, 9, 40, 41, 300, 301},
        {301, 300, 41, 40, 9, 7, 5, 2, 1},
        {2, 2, 9, 9, 2, 40, 5, 300, 7, 7, 0, -4},
        {300, 2},
    };
    for (const auto& order : orders) {
        PriceCursor cursor(3);
        for (int32_t id : order) {
            EXPECT_DOUBLE_EQ(cursor(id), linear(id)) << id;
            EXPECT_DOUBLE_EQ(findPrice(3, id), linear(id)) << id;
        }
    }
    PriceCursor unknownList(4);
    EXPECT_DOUBLE_EQ(unknownList(2), 0.0);
    priceLists = {TipoDeCobro{.id = 3, .titulo = "L", .tarifas = {}}};
    PriceCursor empty(3);
    EXPECT_DOUBLE_EQ(empty(2), 0.0);
    priceLists.clear();
}

TEST_F(CatalogTest, ReplacingPriceListsKeepsPricesAndDeletingItemsKeepsTheirPrices) {
    replaceTiposDeCobro(json(R"([{"id":1,"nombre":"Lista"}])"));
    upsertItem(json(R"({"id":7,"titulo":"Tornillo"})"));
    upsertItemPrices(7, json(R"([{"idtc":1,"precio":10}])"));
    uiQueue.clear();

    replaceTiposDeCobro(json("[]"));
    EXPECT_TRUE(deleteItem(7));

    EXPECT_EQ(loggedTexts(),
              (std::vector<std::string>{"Se guardaron datos relacionados con las tarifas\n"}));
    putStoredPriceLists();
    EXPECT_TRUE(priceLists.empty());
    EXPECT_TRUE(loadItems().empty());
    EXPECT_EQ(count("SELECT count(*) FROM tarifas"), 1);
}

// A changed price keeps its row: the table stays in the order a whole list was stored in, so
// reading it needs no sort.
TEST_F(CatalogTest, AChangedPriceKeepsItsRow) {
    upsertListPrices(1, json(R"([{"id":1,"precio":1},{"id":2,"precio":2},{"id":3,"precio":3}])"));
    const int64_t rowOfTwo = count("SELECT rowid FROM tarifas WHERE iditem=2");
    upsertItemPrices(2, json(R"([{"idtc":1,"precio":20}])"));
    upsertListPrices(1, json(R"([{"id":2,"precio":22}])"));
    EXPECT_EQ(count("SELECT rowid FROM tarifas WHERE iditem=2"), rowOfTwo);
    EXPECT_EQ(count("SELECT precio FROM tarifas WHERE iditem=2"), 22);
    std::vector<int32_t> stored;
    Statement rows(mainDb(), "SELECT iditem FROM tarifas");
    while (rows.step() == SQLITE_ROW)
        stored.push_back(rows.columnInt(0));
    EXPECT_EQ(stored, (std::vector<int32_t>{1, 2, 3}));
}

// What was read of single items is the same as what the whole read gives.
TEST_F(CatalogTest, ItemsAndPricesReadTogetherMatch) {
    replaceTiposDeCobro(json(R"([{"id":1,"nombre":"Lista"}])"));
    for (int id = 1; id <= 30; ++id) {
        upsertItem(json(R"({"id":)" + std::to_string(id) + R"(,"titulo":"t"})"));
        upsertItemPrices(id, json(R"([{"idtc":1,"precio":)" + std::to_string(id) + "}]"));
    }
    const CatalogueSnapshot snapshot = loadCatalogue().value();
    EXPECT_EQ(snapshot.items, loadItems());
    EXPECT_EQ(snapshot.priceLists, loadPriceLists());
    deleteItem(4);
    const auto read = readItemChanges({7, 4, 7, 99});
    ASSERT_TRUE(read);
    const std::vector<ItemChange>& changes = *read;
    ASSERT_EQ(changes.size(), 3u); // ascending, once each
    EXPECT_EQ(changes[0].id, 4);
    EXPECT_FALSE(changes[0].item);                 // deleted...
    EXPECT_EQ(changes[0].prices.size(), 1u);       // ...its prices stay
    EXPECT_EQ(changes[1].item, snapshot.items[6]); // item 7
    EXPECT_EQ(changes[1].prices, (std::vector<std::pair<int32_t, double>>{{1, 7.0}}));
    EXPECT_FALSE(changes[2].item);
    EXPECT_TRUE(changes[2].prices.empty());
}

// Items and prices are read side by side on two connections. A commit that comes between the
// two reads has them read again; commits between every pair of reads end in one read
// transaction, which the writer cannot come into.
TEST_F(CatalogTest, ItemsAndPricesReadSideBySideAreOfOneMoment) {
    replaceTiposDeCobro(json(R"([{"id":1,"nombre":"Lista"}])"));
    for (int id = 1; id <= 30; ++id)
        addPricedItem(id);
    for (const int writes : {1, 2, 3, 10}) {
        SCOPED_TRACE(writes);
        const int before = static_cast<int>(loadItems().size());
        int reads = 0;
        // Another connection (the worker's) commits one more item and its price.
        setBetweenCatalogueReads([&] {
            if (reads++ < writes)
                std::thread([id = before + reads] { addPricedItem(id); }).join();
        });
        const CatalogueSnapshot snapshot = loadCatalogue().value();
        setBetweenCatalogueReads(nullptr);
        EXPECT_TRUE(ofOneMoment(snapshot));
        // Read again after each commit, up to three times; then in one transaction, which
        // sees the store as it stood at its first read.
        const int written = std::min(writes, 4);
        EXPECT_EQ(reads, std::min(writes + 1, 4));
        EXPECT_EQ(static_cast<int>(snapshot.items.size()), before + (writes < 4 ? written : 3));
        EXPECT_EQ(static_cast<int>(loadItems().size()), before + written);
    }
}

// A read of the whole catalogue that stops halfway gives nothing, never the rows before the
// failure as the whole catalogue; the log says so.
TEST_F(CatalogTest, ACatalogueReadThatFailsHalfwayGivesNothing) {
    replaceTiposDeCobro(json(R"([{"id":1,"nombre":"Lista"}])"));
    for (int id = 1; id <= 9; ++id)
        addPricedItem(id);
    const auto failingAtFive = [](sqlite3_context* context, int, sqlite3_value** args) {
        if (sqlite3_value_int64(args[0]) == 5)
            sqlite3_result_error(context, "página ilegible", -1);
        else
            sqlite3_result_null(context);
    };
    ASSERT_EQ(sqlite3_create_function(mainDb(), "ilegible", 1, SQLITE_UTF8, nullptr, failingAtFive,
                                      nullptr, nullptr),
              SQLITE_OK);
    for (const std::string table : {"items", "tarifas"}) {
        SCOPED_TRACE(table);
        const std::string real = table + "_reales";
        ASSERT_TRUE(execStatement(mainDb(), "ALTER TABLE " + table + " RENAME TO " + real));
        ASSERT_TRUE(execStatement(mainDb(), "CREATE VIEW " + table + " AS SELECT * FROM " + real +
                                                " WHERE ilegible(rowid) IS NULL"));
        uiQueue.clear();

        EXPECT_EQ(readItems().has_value(), table != "items");
        EXPECT_EQ(readPriceLists().has_value(), table != "tarifas");
        EXPECT_FALSE(loadCatalogue());
        const std::string what = table == "items" ? "el catálogo" : "los precios";
        const auto texts = loggedTexts();
        EXPECT_NE(std::find(texts.begin(), texts.end(),
                            "ERROR: No se pudo leer " + what +
                                " (página ilegible): se sigue con lo que se mostraba.\r\n"),
                  texts.end());

        ASSERT_TRUE(execStatement(mainDb(), "DROP VIEW " + table));
        ASSERT_TRUE(execStatement(mainDb(), "ALTER TABLE " + real + " RENAME TO " + table));
        const auto whole = loadCatalogue();
        ASSERT_TRUE(whole);
        EXPECT_EQ(whole->items.size(), 9u);
        EXPECT_EQ(whole->priceLists.at(0).tarifas.size(), 9u);
    }
}

// A read that fails (an unreadable page, a lock held past the wait) is no deletion: the items
// asked for are not told as gone.
TEST_F(CatalogTest, AnItemThatCannotBeReadIsNotTakenForDeleted) {
    replaceTiposDeCobro(json(R"([{"id":1,"nombre":"Lista"}])"));
    addPricedItem(7);
    ASSERT_TRUE(readItemChanges({7}));
    const auto failing = [](sqlite3_context* context, int, sqlite3_value**) {
        sqlite3_result_error(context, "página ilegible", -1);
    };
    for (const char* table : {"items", "tarifas"}) {
        SCOPED_TRACE(table);
        ASSERT_EQ(sqlite3_create_function(mainDb(), "ilegible", 1, SQLITE_UTF8, nullptr, failing,
                                          nullptr, nullptr),
                  SQLITE_OK);
        const std::string real = std::string(table) + "_reales";
        ASSERT_TRUE(
            execStatement(mainDb(), "ALTER TABLE " + std::string(table) + " RENAME TO " + real));
        ASSERT_TRUE(execStatement(mainDb(), "CREATE VIEW " + std::string(table) +
                                                " AS SELECT * FROM " + real +
                                                " WHERE ilegible(rowid) IS NULL"));
        EXPECT_FALSE(readItemChanges({7}));
        ASSERT_TRUE(execStatement(mainDb(), "DROP VIEW " + std::string(table)));
        ASSERT_TRUE(execStatement(mainDb(), "ALTER TABLE " + real + " RENAME TO " + table));
        const auto read = readItemChanges({7});
        ASSERT_TRUE(read);
        EXPECT_TRUE((*read)[0].item);
        EXPECT_EQ((*read)[0].prices.size(), 1u);
    }
}
