/*
 * Runs saveQuotation against a test service and checks the outcome in three places: the caller's
 * Cotizacion, the rows in the store and the requests the service received. The sign of the id
 * tells the cases apart: positive once the service has numbered the quotation, negative while it
 * exists only on this machine. Tests build the editor's rows with contents(), save through desk(),
 * then read the ids left in refreshed and renumbered. A fault or a stopped service has to be set
 * up before the save it should affect, and a test that saves twice passes the same quotation
 * again, because its id decides which request goes out.
 */
#include "counter/save_quotation.h"
#include "quote/working_quotation.h"
#include "store/quotation_store.h"
#include "support/catalogue.h"
#include "support/counter_fixture.h"
#include "sync/request_health.h"

#include <cmath>
#include <ctime>

class SaveQuotationTest : public CounterTest {};

TEST_F(SaveQuotationTest, ANewQuotationSavedOnlineIsStoredOnceUnderTheServicesId) {
    const TipoDeCobro& list = priceLists[1];
    const auto ids = pricedItems(list, 2);
    Cotizacion q;
    auto c = contents({{ids[0], 2}, {ids[1], 1}}, list.titulo);
    // These two fields change form on the way: reservado is stored as 1 and sent as "reserva", and
    // dataextra is sent as "dataExtra".
    c.header.reservado = true;
    c.header.dataextra = "Entregar el lunes";
    // Taken once, because both the temporary id and the fecha sent are compared with this same
    // second below.
    const int64_t now = std::time(nullptr);
    saveQuotation(q, c, now, desk());

    // Stops the test here on failure, since every query and load below is keyed by this id.
    ASSERT_GT(q.id, 0);
    EXPECT_EQ(refreshed, std::vector<int32_t>{q.id});
    EXPECT_EQ(count("SELECT COUNT(*) FROM cotizaciones WHERE id=" + std::to_string(q.id)), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM cotizacioneslocales"), 0);
    const Cotizacion stored = loadCotizacion(q.id);
    EXPECT_EQ(stored.tipodoc, "80");
    EXPECT_EQ(stored.tiporesponsable, "5");
    EXPECT_EQ(stored.tipocobro, list.id);
    EXPECT_EQ(stored.reservado, 1);
    EXPECT_EQ(stored.incompleta, 0);
    // Until the service's copy comes back, the list shows what was saved.
    EXPECT_EQ(stored.lineas, 2);
    // lineas counts rows and nitems adds up their quantities: rows of 2 and 1 give 2 lines and 3
    // items.
    EXPECT_EQ(stored.nitems, 3);
    EXPECT_GT(stored.importe, 0.0);
    ASSERT_EQ(stored.items.size(), 2u);
    EXPECT_EQ(stored.items[0].preciou, priceOf(list.id, ids[0]));

    // What the service received, field for field.
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].target.find("accion=sendNewCotizacion"), std::string::npos);
    const Json::Value sent = json(*requests[0].json);
    // The request still carries the temporary id, the save time negated, because the service's
    // number comes only with the answer. With now = 1000 the id is -1000, or a lower one if that
    // is taken; the two bounds accept -1000 down to -1009.
    EXPECT_LE(sent["id"].asInt(), -static_cast<int32_t>(now)); // lower only if taken
    EXPECT_GT(sent["id"].asInt(), -static_cast<int32_t>(now) - 10);
    EXPECT_EQ(sent["fecha"].asInt64(), now);
    EXPECT_EQ(sent["idfactura"].asInt(), 0);
    EXPECT_EQ(sent["reserva"].asInt(), 1);
    EXPECT_EQ(sent["tipocobro"].asInt(), list.id);
    EXPECT_EQ(sent["titulo"].asString(), "Obra Pérez");
    EXPECT_EQ(sent["nombre"].asString(), "Ana Pérez");
    EXPECT_EQ(sent["numdoc"].asString(), "20123456789");
    EXPECT_EQ(sent["tipodoc"].asString(), "80");
    EXPECT_EQ(sent["tiporesponsable"].asString(), "5");
    EXPECT_EQ(sent["direccion"].asString(), "Calle 1");
    EXPECT_EQ(sent["dataExtra"].asString(), "Entregar el lunes");
    ASSERT_EQ(sent["items"].size(), 2u);
    // An editor row holds just an item id and a quantity, so the ivap and titulo sent are checked
    // against the catalogue entry.
    const Item& first = itemCatalog.items[static_cast<size_t>(findItem(ids[0]))];
    EXPECT_EQ(sent["items"][0]["iditem"].asInt(), ids[0]);
    EXPECT_EQ(sent["items"][0]["cant"].asInt(), 2);
    EXPECT_DOUBLE_EQ(sent["items"][0]["preciou"].asDouble(), priceOf(list.id, ids[0]));
    EXPECT_DOUBLE_EQ(sent["items"][0]["ivap"].asDouble(), first.ivap);
    EXPECT_EQ(sent["items"][0]["titulo"].asString(), first.titulo);

    // A second save of the same editor replaces it on the service.
    server->clearRequests();
    const int32_t id = q.id;
    saveQuotation(q, c, now + 5, desk());
    EXPECT_EQ(q.id, id);
    EXPECT_EQ(requestsWith("accion=sendCotizacion&id=" + std::to_string(id)), 1u);
    EXPECT_EQ(requestsWith("sendNewCotizacion"), 0u);
}

TEST_F(SaveQuotationTest, OfflineItStaysLocalAndASaveOnlineLaterNumbersIt) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    stopService();
    Cotizacion q;
    const auto c = contents({{ids[0], 3}}, list.titulo);
    const int64_t now = std::time(nullptr);
    saveQuotation(q, c, now, desk());

    EXPECT_LE(q.id, -static_cast<int32_t>(now));
    EXPECT_GT(q.id, -static_cast<int32_t>(now) - 10);
    EXPECT_TRUE(logged("Error guardando la cotización Online\r\n"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM cotizacioneslocales WHERE id=" + std::to_string(q.id)),
              1);
    EXPECT_EQ(refreshed, std::vector<int32_t>{q.id});
    // The list must show unsent quotations too, or the user could not reopen this one to send it.
    const auto listed = listCotizaciones();
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                            [&](const Cotizacion& h) { return h.id == q.id; }));

    // The restarted server may listen at another address, so the settings are pointed at its new
    // baseUrl before the next save.
    ASSERT_GT(server->start(0), 0);
    Settings s = settings();
    s.serviceBaseUrl = server->baseUrl();
    setSettings(s);
    // Copied now because the save below overwrites q.id, and the old id is needed to check that
    // its rows are gone.
    const int32_t localId = q.id;
    // Saved with a later time on purpose: a save that stamped the date again would leave now + 60
    // in fecha.
    saveQuotation(q, c, now + 60, desk());
    ASSERT_GT(q.id, 0);
    EXPECT_EQ(q.fecha, now); // the identity is given once
    EXPECT_EQ(count("SELECT COUNT(*) FROM cotizaciones WHERE id=" + std::to_string(q.id)), 1);
    EXPECT_EQ(loadCotizacion(q.id).items.size(), 1u);
    // Sent, the local copy is gone from the store and from the list: listed twice, it would
    // invite a second send.
    EXPECT_EQ(count("SELECT COUNT(*) FROM cotizacioneslocales WHERE id=" + std::to_string(localId)),
              0);
    // The lines live in a table of their own, so removing only the header row would leave them
    // orphaned.
    EXPECT_EQ(count("SELECT COUNT(*) FROM cotizacionlocalitems WHERE idcotizacion=" +
                    std::to_string(localId)),
              0);
    EXPECT_EQ(renumbered, (std::vector<std::pair<int32_t, int32_t>>{{localId, q.id}}));
    // The local id comes from the offline save and the service's id from the online one, in that
    // order.
    EXPECT_EQ(refreshed, (std::vector<int32_t>{localId, q.id}));
}

// The service answers, but refuses: the quotation stays on this machine and the status line
// hears that the last request went wrong.
TEST_F(SaveQuotationTest, ARefusedSaveStaysLocalAndIsToldToTheStatusLine) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    for (const char* mode : {"html500", "wrongshape"}) {
        SCOPED_TRACE(mode);
        // Clears what the previous mode left behind; otherwise the second round could pass on the
        // first one's failure.
        resetRequestHealth();
        uiQueue.clear();
        fault("sendNewCotizacion", mode);
        Cotizacion q;
        saveQuotation(q, contents({{ids[0], 1}}, list.titulo), std::time(nullptr), desk());
        EXPECT_LT(q.id, 0);
        EXPECT_EQ(
            count("SELECT COUNT(*) FROM cotizacioneslocales WHERE id=" + std::to_string(q.id)), 1);
        EXPECT_TRUE(lastRequestFailed());
        // The whole list is compared, so a repeated or additional state task fails as well.
        EXPECT_EQ(uiTasksOtherThanLog(),
                  (std::vector<Tarea>{{ConnectionState, ConnectedWithErrors, ""}}));
    }
}

// The list row must never read a sale as "$ 0,00", nor keep the amount of an earlier save: the
// quotation stores its own lines' figures until the service's copy brings the service's.
TEST_F(SaveQuotationTest, TheStoredFiguresAreThoseOfTheLinesSavedUntilTheServicesArrive) {
    const TipoDeCobro& list = priceLists[1];
    const auto ids = pricedItems(list, 2);
    const double first = priceOf(list.id, ids[0]);
    const double second = priceOf(list.id, ids[1]);
    // Rounds the finished sum, not each unit price: 7 at 0.333 is 2.331 and gives 2.33, while
    // rounding the price first would give 2.31.
    const auto cents = [](double amount) { return std::round(amount * 100.0) / 100.0; };
    struct Case {
        const char* what;
        bool online;
        std::vector<LineQuantity> rows;
        int32_t lineas;
        int32_t nitems;
        double importe;
    };
    for (const Case& test : std::vector<Case>{
             {"nueva, en línea", true, {{ids[0], 2}, {ids[1], 1}}, 2, 3, 2 * first + second},
             {"vacía", true, {}, 0, 0, 0.0},
             {"nueva, sin conexión", false, {{ids[0], 7}}, 1, 7, 7 * first},
         }) {
        SCOPED_TRACE(test.what);
        // Nothing in this loop starts the service again, so a case placed after this one would run
        // offline too.
        if (!test.online) // the last case
            stopService();
        Cotizacion q;
        // True is expected offline as well: the result says the quotation was stored, not that the
        // service took it.
        ASSERT_TRUE(saveQuotation(q, contents(test.rows, list.titulo), std::time(nullptr), desk()));
        const Cotizacion stored = loadCotizacionHeader(q.id);
        EXPECT_EQ(stored.lineas, test.lineas);
        EXPECT_EQ(stored.nitems, test.nitems);
        EXPECT_DOUBLE_EQ(stored.importe, cents(test.importe));
    }
}

// Saved again with other quantities, the old figures go; the service's copy then replaces the
// figures with its own.
TEST_F(SaveQuotationTest, ASecondSaveRefiguresAndTheServicesCopyReplacesTheFigures) {
    const TipoDeCobro& list = priceLists[1];
    const auto ids = pricedItems(list, 2);
    Cotizacion q;
    ASSERT_TRUE(saveQuotation(q, contents({{ids[0], 1}}, list.titulo), std::time(nullptr), desk()));
    ASSERT_GT(q.id, 0);
    // Plants known old figures in the stored row, so that the next save has something to replace:
    // an importe of 10.0 left over would show up below.
    Cotizacion echoed = loadCotizacion(q.id);
    echoed.importe = 10.0;
    echoed.nitems = 1;
    echoed.lineas = 1;
    ASSERT_TRUE(saveCotizacion(echoed, 0));

    ASSERT_TRUE(saveQuotation(q, contents({{ids[0], 4}, {ids[1], 5}}, list.titulo),
                              std::time(nullptr), desk()));
    Cotizacion stored = loadCotizacionHeader(q.id);
    EXPECT_EQ(stored.lineas, 2);
    EXPECT_EQ(stored.nitems, 9);
    EXPECT_DOUBLE_EQ(
        stored.importe,
        std::round((4 * priceOf(list.id, ids[0]) + 5 * priceOf(list.id, ids[1])) * 100.0) / 100.0);

    // Only importe differs from what is already stored; lineas and nitems repeat the 2 and 9 of
    // the save, so 1234.56 is the proof that the service's figures won.
    Json::Value service = cotizacionToJson(loadCotizacion(q.id));
    service["idcotizacion"] = q.id;
    service["importe"] = 1234.56;
    service["nitems"] = 9;
    service["lineas"] = 2;
    saveCotizacionJson(service, 0);
    stored = loadCotizacionHeader(q.id);
    EXPECT_DOUBLE_EQ(stored.importe, 1234.56);
}

TEST_F(SaveQuotationTest, LinesArePricedFromTheListChosenAtSaveTime) {
    const TipoDeCobro& list = priceLists[1];
    const auto ids = pricedItems(list, 1);
    Cotizacion q;
    q.tipocobro = -1; // added while "-- Seleccione --" was shown
    // With no list chosen the line is added at price 0.0. The save then finds the list by the
    // title in the contents and prices the line again, both in q and in the store.
    adjustQuantity(q, ids[0], 2);
    EXPECT_EQ(q.items[0].preciou, 0.0);
    saveQuotation(q, contents({{ids[0], 2}}, list.titulo), std::time(nullptr), desk());
    ASSERT_EQ(q.items.size(), 1u);
    EXPECT_EQ(q.items[0].preciou, priceOf(list.id, ids[0]));
    EXPECT_EQ(loadCotizacion(q.id).items[0].preciou, priceOf(list.id, ids[0]));

    Cotizacion none;
    // A title that matches no list still keeps the line, with tipocobro at -1 and a price of 0.0.
    saveQuotation(none, contents({{ids[0], 1}}, "-- Seleccione --"), std::time(nullptr), desk());
    EXPECT_EQ(none.tipocobro, -1);
    EXPECT_EQ(none.items[0].preciou, 0.0);
}

TEST_F(SaveQuotationTest, ALineWhoseItemLeftTheCatalogueKeepsWhatTheCustomerWasShown) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 2);
    Cotizacion q;
    q.tipocobro = list.id;
    adjustQuantity(q, ids[0], 1);
    adjustQuantity(q, ids[1], 4);
    // A copy, because the save changes q.items in place. It has to be taken while the item is
    // still in the catalogue, when the line received its code, title and price.
    const CotizacionItem before = q.items[1];

    std::vector<Item> items = itemCatalog.items;
    std::erase_if(items, [&](const Item& item) { return item.id == ids[1]; });
    putCatalogue(items);

    // The missing item's quantity goes from 4 to 5, which shows that the row's new quantity is
    // still applied while the rest of the line is kept.
    saveQuotation(q, contents({{ids[0], 1}, {ids[1], 5}}, list.titulo), std::time(nullptr), desk());
    ASSERT_EQ(q.items.size(), 2u);
    CotizacionItem expected = before;
    expected.cant = 5;
    EXPECT_EQ(q.items[1], expected);
    EXPECT_TRUE(logged("El item " + std::to_string(ids[1]) +
                       " ya no está en el catálogo: la línea conserva su código, título y "
                       "precio.\r\n"));
    EXPECT_EQ(loadCotizacion(q.id).items[1].titulo, before.titulo);
}

// The lines' marks of prices changed since they were added go once the quotation is stored,
// and stay while it is not.
TEST_F(SaveQuotationTest, TheEarlierPricesAreForgottenOnceTheQuotationIsStored) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    Cotizacion q;
    q.tipocobro = list.id;
    adjustQuantity(q, ids[0], 1);
    EarlierPrices earlier{{{ids[0], 1.0}}};
    EditorContents shown = contents({{ids[0], 1}}, list.titulo);
    // The contents only point at the marks, so the save empties the test's own object, which must
    // outlive shown.
    shown.earlierPrices = &earlier;
    ASSERT_TRUE(saveQuotation(q, shown, std::time(nullptr), desk()));
    EXPECT_TRUE(earlier.byItem.empty());

    // Another counter changed it since it was opened here, and the person keeps that.
    Cotizacion opened = loadCotizacion(q.id);
    // The store gets a new title while opened keeps the old one; that difference is what makes the
    // next save ask.
    Cotizacion changed = opened;
    changed.titulo = "Cambiada en otro mostrador";
    ASSERT_TRUE(saveCotizacion(changed, 0));
    // Filled again because the first save emptied it; without this the last check could not tell
    // kept marks from marks already gone.
    earlier.byItem = {{ids[0], 1.0}};
    shown.opened = &opened;
    // Answers no to the question, so saveQuotation returns false and the mark must survive.
    prompts.answers = {false};
    EXPECT_FALSE(saveQuotation(q, shown, std::time(nullptr), desk()));
    EXPECT_EQ(earlier.byItem.size(), 1u);
}
