/*
 * Checks how openDatabasesIn() prepares the two SQLite files behind mainDb() and inboxDb(), and
 * how the small statement helpers report what happened. The fixture has already opened a store
 * when a test body starts, so several tests alter that store with plain SQL and then open it again
 * or read it through the store's functions. Cases that end the process or swap the disk run in a
 * child process, which keeps their effect on the global connections away from the test runner.
 */
#include "store/account_store.h"
#include "store/catalog_store.h"
#include "support/quota_vfs.h"
#include "support/store_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

class DatabaseTest : public StoreTest {};

TEST_F(DatabaseTest, FirstOpenCreatesBothSchemasWithTheAccountRow) {
    for (const char* table :
         {"user", "configuracion", "clientes", "cotizaciones", "cotizacioneslocales",
          "cotizacionitems", "cotizacionlocalitems", "items", "tiposdecobro", "tarifas"})
        EXPECT_TRUE(tableExists(mainDb(), table)) << table;
    EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name='mindex'"), 1);
    EXPECT_TRUE(tableExists(inboxDb(), "entrada"));
    EXPECT_TRUE(tableExists(inboxDb(), "salida"));
    // This count finds the row with its starting values; the next one proves that it is the only
    // row.
    EXPECT_EQ(count("SELECT count(*) FROM user WHERE id=1 AND iddinamico=0 AND token=''"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM user"), 1);
    Statement wal(mainDb(), "PRAGMA journal_mode");
    ASSERT_EQ(wal.step(), SQLITE_ROW);
    EXPECT_EQ(wal.columnText(0), "wal");
}

TEST_F(DatabaseTest, SecondOpenKeepsTheAccountAndRestoresMissingTables) {
    writeToken("token-que-sobrevive");
    writeIddinamico(517);
    ASSERT_TRUE(execStatement(mainDb(), "DROP TABLE tarifas"));
    ASSERT_TRUE(execStatement(inboxDb(), "DROP TABLE salida"));
    // As a store of the builds from before versions were recorded.
    ASSERT_TRUE(execStatement(mainDb(), "PRAGMA user_version=0"));
    ASSERT_TRUE(execStatement(inboxDb(), "PRAGMA user_version=0"));

    ASSERT_TRUE(openDatabasesIn(dir->path().string()));

    EXPECT_EQ(readToken(), "token-que-sobrevive");
    EXPECT_EQ(readIddinamico(), 517);
    // The main file gets its dropped table back although the other tables were still there.
    EXPECT_TRUE(tableExists(mainDb(), "tarifas"));
    EXPECT_EQ(count("SELECT count(*) FROM sqlite_master WHERE name='mindex'"), 1);
    // The inbox file had "entrada", so it is left as it is.
    EXPECT_FALSE(tableExists(inboxDb(), "salida"));
}

TEST_F(DatabaseTest, ColumnsAreFoundByNameAndAMissingOneOnlyLogs) {
    ASSERT_TRUE(execStatement(mainDb(), "DROP TABLE items"));
    // Another column order, and no barcode column.
    ASSERT_TRUE(execStatement(mainDb(), "CREATE TABLE items (buscables TEXT, titulo TEXT, ivap "
                                        "REAL, id INTEGER PRIMARY KEY, stock INTEGER, codigo "
                                        "TEXT, detalle TEXT)"));
    // The values follow the column order above: 21.0 is ivap, 7 is id and 3 is stock. Reading by
    // position would mix them up.
    ASSERT_TRUE(execStatement(mainDb(), "INSERT INTO items VALUES ('*mesa*','Mesa',21.0,7,3,"
                                        "'M-7','de roble')"));
    // Earlier messages are dropped, so that the exact comparison below sees only what loadItems()
    // logs.
    uiQueue.clear();

    const auto items = loadItems();

    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, 7);
    EXPECT_EQ(items[0].stock, 3);
    EXPECT_EQ(items[0].codigo, "M-7");
    EXPECT_EQ(items[0].titulo, "Mesa");
    EXPECT_EQ(items[0].detalle, "de roble");
    EXPECT_EQ(items[0].buscables, "*mesa*");
    EXPECT_DOUBLE_EQ(items[0].ivap, 21.0);
    EXPECT_EQ(items[0].barcode, "");
    EXPECT_EQ(loggedTexts(),
              (std::vector<std::string>{"ERROR COLUMNA INEXISTENTE\n", "barcode\n"}));
}

TEST_F(DatabaseTest, StatementHelpersReportTheirOutcome) {
    // No row has this id: true means that the statement ran, not that it deleted something.
    EXPECT_TRUE(execStatementInt(mainDb(), "DELETE FROM items WHERE id=?;", 12345));
    EXPECT_FALSE(execStatement(mainDb(), "THIS IS NOT SQL"));
    EXPECT_FALSE(execStatementInt(mainDb(), "NOR THIS ?", 1));
    EXPECT_EQ(columnString(nullptr, -1), "");
}

TEST_F(DatabaseTest, AFailingSchemaStepEndsTheProcess) {
    // The threadsafe style starts the test binary anew for the child, so SQLite connections are
    // not carried across a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // User row 1 exists since the opening, so this insert compiles but fails when it runs. Unlike
    // the malformed SQL above, that ends the process, with status 0.
    EXPECT_EXIT(execStatement(mainDb(), "INSERT INTO user(id) VALUES(1)"),
                ::testing::ExitedWithCode(0), "");
}

// A completely full disk at start ends nothing: the schema waits, the refusal is told, and
// opening again with room completes it.
TEST_F(DatabaseTest, AFullDiskAtStartEndsNothingAndTheSchemaCompletesWithRoom) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::filesystem::path fresh = dir->path() / "nueva";
    std::filesystem::create_directory(fresh);
    // The child exits with 7 only if all four results hold, a status distinct from the 0 and 1
    // with which the store's own exits end in these tests.
    EXPECT_EXIT(
        {
            QuotaVfs disk;
            disk.setRoom(0);
            const bool opened = openDatabasesIn(fresh.string());
            const bool told = diskState() == DiskFull;
            disk.setRoom(QuotaVfs::unlimited);
            const bool reopened = openDatabasesIn(fresh.string());
            const bool made = tableExists(mainDb(), "user") && tableExists(mainDb(), "items") &&
                              tableExists(inboxDb(), "entrada") && diskState() == DiskWrites;
            std::fprintf(stderr, "abierta %d avisada %d reabierta %d completa %d\n", opened, told,
                         reopened, made);
            std::_Exit(!opened && told && reopened && made ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "abierta 0 avisada 1 reabierta 1 completa 1");
}

TEST_F(DatabaseTest, ABulkWriteCacheIsGivenBackAfterTheWrite) {
    const auto cacheSize = [] {
        Statement size(mainDb(), "PRAGMA cache_size");
        return size.step() == SQLITE_ROW ? size.columnInt(0) : 0;
    };
    const int before = cacheSize();
    {
        const BulkWriteCache cache;
        // SQLite reads a negative cache size as KiB: -65536 is 64 MiB.
        EXPECT_EQ(cacheSize(), -64 * 1024);
    }
    EXPECT_EQ(cacheSize(), before);
}
