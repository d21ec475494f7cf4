/*
 * Checks how quotations are saved, loaded, listed and converted from and to JSON. A record has a
 * header row and item rows, kept in one of two table pairs, and a save must change both parts or
 * neither. The tests write through saveCotizacion() or saveCotizacionJson(), then read back
 * through the load functions or count rows directly; triggers stand in for a store that refuses a
 * write. The last test sets a save against a bulk transaction on another thread.
 */
#include "store/catalog_store.h"
#include "store/quotation_store.h"
#include "support/store_fixture.h"

#include <json/writer.h>
#include <thread>

namespace {
Cotizacion sample(int32_t id, int lines) {
    Cotizacion c;
    c.id = id;
    c.fecha = 1700000000;
    c.titulo = "Obra Ñandú";
    c.nombre = "José Pérez";
    c.numdoc = "20123456789";
    c.tipodoc = "80";
    c.tiporesponsable = "1";
    c.direccion = "Calle 1";
    c.dataextra = "nota";
    c.tipocobro = 2;
    c.reservado = 1;
    for (int i = 0; i < lines; ++i)
        c.items.push_back(CotizacionItem{100 + i, i + 1, "C" + std::to_string(i),
                                         "Línea " + std::to_string(i), 10.5 * (i + 1), 21.0});
    return c;
}
} // namespace

class QuotationTest : public StoreTest {};

TEST_F(QuotationTest, TheSignOfTheIdChoosesTheTablePair) {
    struct Case {
        int32_t id;
        const char* headers;
        const char* lines;
    };
    // Zero counts as local: only ids above it go to the pair without "local" in its names.
    for (const Case c : {Case{-42, "cotizacioneslocales", "cotizacionlocalitems"},
                         Case{0, "cotizacioneslocales", "cotizacionlocalitems"},
                         Case{5, "cotizaciones", "cotizacionitems"}}) {
        saveCotizacion(sample(c.id, 2), 0);
        EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + c.headers +
                        " WHERE id=" + std::to_string(c.id)),
                  1)
            << c.id;
        EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + c.lines +
                        " WHERE idcotizacion=" + std::to_string(c.id)),
                  2)
            << c.id;
    }
}

TEST_F(QuotationTest, RoundTripsThroughBothTablePairs) {
    for (int32_t id : {-1700000000, 77}) {
        const Cotizacion saved = sample(id, 3);
        saveCotizacion(saved, 1);
        Cotizacion loaded = loadCotizacion(id);
        EXPECT_EQ(loaded.incompleta, 1); // the argument, not the record's field
        // The saved record has 0 here, so resetting this one field lets the comparison cover all
        // the others.
        loaded.incompleta = 0;
        EXPECT_EQ(loaded, saved) << id;
    }
}

TEST_F(QuotationTest, SavingAgainReplacesAllLines) {
    saveCotizacion(sample(5, 3), 0);
    saveCotizacion(sample(5, 1), 0);
    // Adding to the old lines would leave 4, and overwriting them one by one would leave 3.
    EXPECT_EQ(count("SELECT count(*) FROM cotizacionitems WHERE idcotizacion=5"), 1);
    EXPECT_EQ(loadCotizacion(5).items.size(), 1u);
}

TEST_F(QuotationTest, AFailedDeleteOfOldLinesLeavesTheQuotationAsItWas) {
    saveCotizacion(sample(5, 3), 0);
    // ABORT undoes only the statement that hit the trigger, not the transaction around it, so
    // taking back the rest is up to saveCotizacion().
    ASSERT_TRUE(execStatement(mainDb(), "CREATE TRIGGER block BEFORE DELETE ON cotizacionitems "
                                        "BEGIN SELECT RAISE(ABORT, 'bloqueado'); END"));
    Cotizacion changed = sample(5, 1);
    changed.titulo = "Otro título";

    saveCotizacion(changed, 0);

    // The old title with all three lines shows that neither the header nor the lines of the failed
    // save remained.
    const Cotizacion stored = loadCotizacion(5);
    EXPECT_EQ(stored.titulo, "Obra Ñandú");
    EXPECT_EQ(stored.items.size(), 3u);
}

// A line the store refuses (a full disk) saves nothing of the quotation, and the program goes
// on: the person's work is still in the editor.
TEST_F(QuotationTest, AFailingLineInsertSavesNothingAndGoesOn) {
    // Only the second of the three lines is refused, so the save fails partway and has to undo
    // what it wrote before.
    ASSERT_TRUE(execStatement(mainDb(), "CREATE TRIGGER block BEFORE INSERT ON cotizacionitems "
                                        "WHEN NEW.titulo='Línea 1' "
                                        "BEGIN SELECT RAISE(ABORT, 'bloqueado'); END"));
    EXPECT_FALSE(saveCotizacion(sample(9, 3), 0));
    EXPECT_EQ(count("SELECT count(*) FROM cotizaciones WHERE id=9"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM cotizacionitems WHERE idcotizacion=9"), 0);
    ASSERT_TRUE(execStatement(mainDb(), "DROP TRIGGER block"));
    // The same save now succeeds, so the refused one left nothing behind that blocks a later
    // write.
    EXPECT_TRUE(saveCotizacion(sample(9, 3), 0));
    EXPECT_EQ(count("SELECT count(*) FROM cotizacionitems WHERE idcotizacion=9"), 3);
}

TEST_F(QuotationTest, HeadersListNewestFirstAcrossBothPairs) {
    Cotizacion older = sample(5, 0);
    older.fecha = 100;
    // The newest record has the lower id, so sorting by descending id would give the wrong order;
    // the date decides, across both tables.
    Cotizacion newer = sample(-200, 0);
    newer.fecha = 200;
    saveCotizacion(older, 0);
    saveCotizacion(newer, 0);

    const auto list = listCotizaciones();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, -200);
    EXPECT_EQ(list[1].id, 5);
    EXPECT_TRUE(list[0].items.empty());
}

TEST_F(QuotationTest, UnknownIdLogsAndGivesTheDefaultRecord) {
    const Cotizacion c = loadCotizacionHeader(31337);
    // A caller can tell a miss by the id, which is 0 and not the one asked for.
    EXPECT_EQ(c.id, 0);
    EXPECT_EQ(c.tipodoc, "0");
    EXPECT_EQ(loggedTexts(),
              (std::vector<std::string>{"ERROR Se intentó cargar cot id inválida 31337\n"}));
}

TEST_F(QuotationTest, ReceivedRecordIsStoredWithTheGivenCompleteness) {
    // Received records name the id "idcotizacion" and the reservation "reserva"; the unknown
    // member is ignored.
    saveCotizacionJson(json(R"({"idcotizacion":12,"fecha":1700000123,"idfactura":3,"reserva":1,
        "tipocobro":2,"titulo":"T","nombre":"N","numdoc":"1","tipodoc":"96",
        "tiporesponsable":"5","direccion":"D","dataextra":"E","snfactura":"0001-00000003",
        "importe":1234.5,"nitems":4,"lineas":2,"desconocido":true,
        "items":[{"iditem":7,"cant":2,"codigo":"T-7","titulo":"Tornillo","preciou":10.5,"ivap":21},
                 {"iditem":"8","cant":1.9,"titulo":["mal"]}]})"),
                       0);
    const Cotizacion c = loadCotizacion(12);
    EXPECT_EQ(c.fecha, 1700000123);
    EXPECT_EQ(c.reservado, 1);
    EXPECT_EQ(c.snfactura, "0001-00000003");
    EXPECT_DOUBLE_EQ(c.importe, 1234.5);
    // The received count is stored as it came and not recomputed: it says 4 although two lines
    // arrived.
    EXPECT_EQ(c.nitems, 4);
    ASSERT_EQ(c.items.size(), 2u);
    EXPECT_EQ(c.items[0], (CotizacionItem{7, 2, "T-7", "Tornillo", 10.5, 21.0}));
    // A number as text is read; a real is truncated; wrong types read as 0 or empty.
    EXPECT_EQ(c.items[1], (CotizacionItem{8, 1, "", "", 0.0, 0.0}));

    // A list entry without lines drops the stored lines and is marked incomplete.
    saveCotizacionJson(json(R"({"idcotizacion":12,"fecha":5})"), 1);
    const Cotizacion listed = loadCotizacion(12);
    EXPECT_EQ(listed.incompleta, 1);
    // A member absent from the new record is cleared, not kept from the earlier save.
    EXPECT_EQ(listed.snfactura, "");
    EXPECT_TRUE(listed.items.empty());
}

TEST_F(QuotationTest, ReceivedValuesThatAreNotQuotationsStoreNothing) {
    for (const char* text : {"[1,2]", "42", R"({"titulo":"sin id"})"}) {
        uiQueue.clear();
        saveCotizacionJson(json(text), 0);
        EXPECT_EQ(loggedTexts(), (std::vector<std::string>{"ERROR: Save cotizacion\n"})) << text;
    }
    // Both header tables are counted, because a missing id read as 0 would land in the local pair.
    EXPECT_EQ(count("SELECT count(*) FROM cotizaciones") +
                  count("SELECT count(*) FROM cotizacioneslocales"),
              0);
}

TEST_F(QuotationTest, SentRecordHasExactlyItsMembers) {
    const Json::Value empty = cotizacionToJson(sample(-5, 0));
    // JsonCpp gives the names sorted, with capitals before small letters. A quotation without
    // lines has no "items" member at all, rather than an empty array.
    EXPECT_EQ(empty.getMemberNames(),
              (std::vector<std::string>{"dataExtra", "direccion", "fecha", "id", "idfactura",
                                        "nombre", "numdoc", "reserva", "tipocobro", "tipodoc",
                                        "tiporesponsable", "titulo"}));
    EXPECT_EQ(empty["id"].asInt(), -5);

    const Json::Value full = cotizacionToJson(sample(5, 2));
    ASSERT_TRUE(full["items"].isArray());
    ASSERT_EQ(full["items"].size(), 2u);
    // The item code stays out of the lines that are sent.
    EXPECT_EQ(full["items"][1].getMemberNames(),
              (std::vector<std::string>{"cant", "iditem", "ivap", "preciou", "titulo"}));
    EXPECT_TRUE(full["items"][1]["preciou"].isDouble());
    EXPECT_EQ(full["items"][1]["titulo"].asString(), "Línea 1");
}

TEST_F(QuotationTest, TheUiSaveSurvivesTheWorkersBulkTransaction) {
    std::atomic<bool> inTransaction{false};
    std::thread worker([&] {
        beginTransaction();
        for (int i = 1; i <= 2000; ++i)
            upsertItem(json(R"({"id":)" + std::to_string(i) + R"(,"titulo":"x"})"));
        // The flag is set after the inserts but before the commit, and the pause keeps the
        // transaction open long enough for the save to meet it.
        inTransaction = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        endTransaction();
    });
    // Without this wait the save could finish before the worker has begun its transaction.
    while (!inTransaction)
        std::this_thread::yield();

    saveCotizacion(sample(-1, 2), 0); // waits for the worker's commit, then writes
    worker.join();

    // All 2000 items and both lines are there, so neither write undid the other.
    EXPECT_EQ(count("SELECT count(*) FROM items"), 2000);
    EXPECT_EQ(loadCotizacion(-1).items.size(), 2u);
}
