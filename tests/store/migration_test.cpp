// A store written by an earlier build is brought up to date without losing a row; one written
// by a later build is refused and left as it was.
#include "store/inbox_store.h"
#include "store/migrations.h"
#include "store/quotation_store.h"
#include "store/saves_in_doubt.h"
#include "support/store_fixture.h"
#include "support/store_v1.h"

#include <algorithm>
#include <sstream>

namespace {

// Gives each test an old store in a folder of its own, beside the one StoreTest has open. The
// files there are still unopened when the test starts, so it can record their contents before any
// migration.
class MigrationTest : public StoreTest {
  protected:
    void SetUp() override {
        // The base comes first, because the old store is placed inside its temporary folder.
        StoreTest::SetUp();
        old = dir->path() / "anterior";
        writeStoreV1(old);
    }

    static int version(sqlite3* db) { return storeVersion(db); }
    // A store's version is the number of steps applied to it, so the length of the list is the
    // last version. One more step in the list raises the target by one.
    static int mainLast() { return static_cast<int>(mainMigrations().size()); }
    static int inboxLast() { return static_cast<int>(inboxMigrations().size()); }

    static void setVersion(const std::filesystem::path& file, int value) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_exec(db, ("PRAGMA user_version=" + std::to_string(value)).c_str(), nullptr, nullptr,
                     nullptr);
        sqlite3_close(db);
    }

    // The steps of db.db and then one that changes the schema and fails.
    static std::vector<MigrationStep> stepsFailingHalfway() {
        // The real steps run first and succeed, so a rollback has to undo them as well as the work
        // of the added step.
        std::vector<MigrationStep> steps = mainMigrations();
        // The added step creates a table, alters another and deletes rows before it reports
        // failure, so both schema and data have something to undo.
        steps.push_back({"una columna nueva", [](sqlite3* db, std::string&) {
                             sqlite3_exec(db, "CREATE TABLE nueva (x INTEGER)", nullptr, nullptr,
                                          nullptr);
                             sqlite3_exec(db,
                                          "ALTER TABLE facturasdudosas ADD COLUMN nueva INTEGER;"
                                          "DELETE FROM cotizacioneslocales",
                                          nullptr, nullptr, nullptr);
                             // The returned value alone marks the step as failed; the results of
                             // the statements above are not looked at.
                             return false;
                         }});
        return steps;
    }

    std::filesystem::path old;
};

} // namespace

TEST_F(MigrationTest, AStoreOfTheBuildBeforeVersionsKeepsEveryRowAndItsPendingWork) {
    // Both dumps are taken before the opening, which migrates the files in place.
    const std::string mainBefore = storeContents(old / "db.db");
    const std::string inboxBefore = storeContents(old / "dbn.db");
    ASSERT_NE(mainBefore.find("Obra oeste"), std::string::npos); // the fixture is there

    uiQueue.clear();
    ASSERT_TRUE(openDatabasesIn(old.string()));

    EXPECT_EQ(version(mainDb()), mainLast());
    EXPECT_EQ(version(inboxDb()), inboxLast());
    const auto texts = loggedTexts();
    // The line is searched for among all messages, since the opening may log others too.
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "La base db.db pasó de la versión 0 a la " + std::to_string(mainLast()) +
                            " (copia en " + (old / "db.db.v0.bak").string() + ")\r\n"),
              texts.end());
    // Nothing but the version changed, beside the tables later versions add (empty), and the
    // copies hold the stores as they were.
    const auto withoutVersion = [](std::string text) { return text.substr(text.find('\n')); };
    // withoutVersion cuts the dump before its first newline and keeps that newline, so both sides
    // of the later comparisons begin alike.
    const std::string mainAfter = withoutVersion(storeContents(old / "db.db"));
    // Two headings in a row mean that the first table exists and has no rows.
    EXPECT_NE(mainAfter.find("== cambiossinenviar\n== clientes\n"), std::string::npos);
    std::string mainAfterAsBefore;
    std::istringstream lines(mainAfter);
    // Lines that name the added table are left out and the others get back the newline that
    // getline removed. The leading newline is read as an empty line and so survives as well.
    for (std::string line; std::getline(lines, line);)
        if (line.find("cambiossinenviar") == std::string::npos)
            mainAfterAsBefore += line + "\n";
    EXPECT_EQ(mainAfterAsBefore, withoutVersion(mainBefore));
    EXPECT_EQ(withoutVersion(storeContents(old / "dbn.db")), withoutVersion(inboxBefore));
    // The copies are compared with their version line included: they still carry the old version.
    EXPECT_EQ(storeContents(old / "db.db.v0.bak"), mainBefore);
    EXPECT_EQ(storeContents(old / "dbn.db.v0.bak"), inboxBefore);

    // The pending work reads as before.
    std::vector<int32_t> listed;
    for (const Cotizacion& q : listCotizaciones())
        listed.push_back(q.id);
    // The list comes newest first; sorting makes the check depend on the ids alone.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<int32_t>{-3, -2, 501, 502, 503}));
    const Cotizacion unsent = loadCotizacion(-3);
    ASSERT_EQ(unsent.items.size(), 2u);
    EXPECT_EQ(unsent.titulo, "Obra oeste");
    EXPECT_EQ(unsent.items[1].cant, 3);
    EXPECT_DOUBLE_EQ(unsent.items[1].preciou, 67.0);
    const Json::Value sent = cotizacionToJson(unsent);
    EXPECT_EQ(sent["items"].size(), 2u);
    // This must hold before the result is dereferenced on the next line.
    ASSERT_TRUE(sentInDoubt(-2));
    EXPECT_EQ(sentInDoubt(-2)->lines, "3x3;");
    EXPECT_EQ(localCopyInDoubtFor(loadCotizacion(-2)), 0); // a local copy is not the service's
    EXPECT_TRUE(invoiceInDoubt(501));
    EXPECT_EQ(invoiceRequestDeadline(501), 1765900100 + 120);
    // Local id -1 now stands for 502, in keeping with the list above, which has 502 and no -1.
    EXPECT_EQ(adoptedIdOf(-1), 502);
    EXPECT_EQ(loadCotizacion(503).snfactura, "0001-00000009");
    // Opening the inbox counts the rows it holds, so the four old notifications are known without
    // any insert in this process.
    EXPECT_EQ(pendingNotificaciones(), 4);
    std::vector<std::string> inbox;
    // The limit of 10 is above the four rows present, so this reads the whole inbox, lowest id
    // first.
    for (const Notificacion& n : readOldestNotificaciones(10))
        inbox.push_back(std::to_string(n.id) + " " + n.notificacion + " " +
                        std::to_string(n.datalong));
    EXPECT_EQ(inbox, (std::vector<std::string>{"70 updateItem 2", "71 updatecotizacion 502",
                                               "72 delItem 3", "73 updateTarifas 0"}));

    // Opened again, the stores are up to date: no step runs and no copy is made.
    std::filesystem::remove(old / "db.db.v0.bak");
    ASSERT_TRUE(openDatabasesIn(old.string()));
    // The first copy was just removed, so a file here could only come from the second opening.
    EXPECT_FALSE(std::filesystem::exists(old / "db.db.v0.bak"));
    EXPECT_EQ(version(mainDb()), mainLast());
}

TEST_F(MigrationTest, ANewStoreStartsAtTheLastVersionWithoutACopy) {
    const auto fresh = dir->path() / "nueva";
    std::filesystem::create_directories(fresh);
    ASSERT_TRUE(openDatabasesIn(fresh.string()));
    EXPECT_EQ(version(mainDb()), static_cast<int>(mainMigrations().size()));
    EXPECT_EQ(version(inboxDb()), static_cast<int>(inboxMigrations().size()));
    EXPECT_TRUE(tableExists(mainDb(), "cotizacionesadoptadas"));
    EXPECT_TRUE(tableExists(inboxDb(), "entrada"));
    // There was nothing to preserve in an empty folder, so neither file may have left a copy.
    for (const auto& entry : std::filesystem::directory_iterator(fresh))
        EXPECT_FALSE(entry.path().string().ends_with(".bak")) << entry.path();
}

TEST_F(MigrationTest, AMigrationThatFailsHalfwayLeavesTheStoreAsItWas) {
    const std::string before = storeContents(old / "db.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((old / "db.db").c_str(), &db), SQLITE_OK);

    // Calling migrateStore() directly gives back the outcome, where a full opening would end the
    // process on this failure.
    const MigrationOutcome outcome = migrateStore(db, stepsFailingHalfway());
    sqlite3_close(db);

    EXPECT_EQ(outcome.kind, MigrationOutcome::Failed);
    EXPECT_EQ(outcome.from, 0);
    // This is the version aimed at, not the one reached: the extra step makes it one more than the
    // last real version.
    EXPECT_EQ(outcome.to, mainLast() + 1);
    EXPECT_EQ(storeContents(old / "db.db"), before);
    // The copy is made before the first step, so it exists and is complete even though the
    // migration failed.
    EXPECT_EQ(storeContents(outcome.backupPath), before);
    EXPECT_EQ(migrationStopReason("db.db", outcome),
              "No se pudo actualizar la base db.db de la versión 0 a la " +
                  std::to_string(mainLast() + 1) +
                  " (falló el paso una columna nueva). Quedó como estaba. Hay una copia en " +
                  outcome.backupPath + ".");
}

// The same failing steps go through the opening of both files here, where a failure ends the
// process with status 1 instead of returning an outcome.
TEST_F(MigrationTest, AStartWhoseMigrationFailsEndsAndLeavesTheStoreAsItWas) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string mainBefore = storeContents(old / "db.db");
    const std::string inboxBefore = storeContents(old / "dbn.db");
    EXPECT_EXIT(openDatabasesWith(old.string(), stepsFailingHalfway(), inboxMigrations()),
                ::testing::ExitedWithCode(1),
                "No se pudo actualizar la base db.db de la versión 0 a la " +
                    std::to_string(mainLast() + 1));
    EXPECT_EQ(storeContents(old / "db.db"), mainBefore);
    EXPECT_EQ(storeContents(old / "dbn.db"), inboxBefore);
}

TEST_F(MigrationTest, AStoreOfANewerBuildIsRefusedAndLeftByteForByte) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Each file takes its turn as the newer one, in a folder of its own, so the rounds do not
    // affect each other.
    for (const char* newer : {"db.db", "dbn.db"}) {
        SCOPED_TRACE(newer);
        const auto place = dir->path() / (std::string("nueva-") + newer);
        writeStoreV1(place);
        // The 9 has to stay above the length of both step lists; a list with nine steps would make
        // this version current instead of newer.
        setVersion(place / newer, 9);
        // Raw bytes are stricter than a dump of the rows: a switch of journal mode, for instance,
        // changes the file header and no row.
        const std::string mainBytes = fileBytes(place / "db.db");
        const std::string inboxBytes = fileBytes(place / "dbn.db");

        // In a box, then on the way out.
        EXPECT_EXIT(openDatabasesIn(place.string()), ::testing::ExitedWithCode(1),
                    std::string("\\[Error\\] La base ") + newer +
                        " fue escrita por una versión más nueva de este programa \\(versión 9 "
                        "de la base; esta versión conoce hasta la " +
                        std::to_string(newer == std::string("db.db") ? mainLast() : inboxLast()) +
                        "\\). No se ha modificado");
        // Neither file is changed: the other one is not brought up to date either.
        EXPECT_EQ(fileBytes(place / "db.db"), mainBytes);
        EXPECT_EQ(fileBytes(place / "dbn.db"), inboxBytes);
        for (const auto& entry : std::filesystem::directory_iterator(place))
            EXPECT_FALSE(entry.path().string().ends_with(".bak")) << entry.path();
    }
}

TEST_F(MigrationTest, ACopyThatCannotBeMadeStopsTheMigrationBeforeItStarts) {
    // A folder where the copy should go.
    std::filesystem::create_directories(old / "db.db.v0.bak");
    const std::string before = storeContents(old / "db.db");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((old / "db.db").c_str(), &db), SQLITE_OK);

    // The directory has the very name the copy needs, so the copy fails while the store itself is
    // fully usable.
    const MigrationOutcome outcome = migrateStore(db, mainMigrations());
    sqlite3_close(db);

    // This kind differs from Failed because no step was tried.
    EXPECT_EQ(outcome.kind, MigrationOutcome::BackupFailed);
    EXPECT_EQ(storeContents(old / "db.db"), before);
    // Only the fixed beginning is compared; the cause follows inside the parenthesis.
    EXPECT_TRUE(migrationStopReason("db.db", outcome)
                    .starts_with("No se pudo hacer una copia de la base db.db antes de "
                                 "actualizarla ("));
}

TEST_F(MigrationTest, AFileThatIsNoStoreEndsTheStartAndIsLeftAsItWas) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto place = dir->path() / "ilegible";
    std::filesystem::create_directories(place);
    // SQLite takes an empty file for a new database, so the file needs content without the SQLite
    // header to be rejected.
    const std::string garbage(8192, 'x');
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before the opening reads them.
    std::ofstream(place / "db.db", std::ios::binary) << garbage;
    // The expected text is a regular expression, hence the escaped parentheses.
    EXPECT_EXIT(openDatabasesIn(place.string()), ::testing::ExitedWithCode(1),
                "No se pudo leer la base db.db \\(file is not a database\\)");
    EXPECT_EQ(fileBytes(place / "db.db"), garbage);
}
