// A change to a quotation the service holds, saved while the service cannot take it: kept
// apart and listed as unsent, never overwritten by the service's copy, sent by the next save.
#include "counter/invoice.h"
#include "counter/save_quotation.h"
#include "store/quotation_store.h"
#include "store/unsent_changes.h"
#include "support/counter_fixture.h"

#include <algorithm>
#include <ctime>

class UnsentChangeTest : public CounterTest {
  protected:
    // A quotation of the service with one line, as a counter reopens it from the list.
    Cotizacion serviceQuotation(const std::vector<int32_t>& ids) {
        Cotizacion q;
        EXPECT_TRUE(saveQuotation(q, contents({{ids[0], 1}}, priceLists[0].titulo),
                                  std::time(nullptr), desk()));
        EXPECT_GT(q.id, 0);
        return loadCotizacion(q.id);
    }

    // The worker storing the service's copy, as an announcement of it brings it.
    int32_t refreshFromService(int32_t id) {
        Json::Value copy = demoStore->quotation(id);
        copy["idcotizacion"] = id;
        return saveCotizacionJson(copy, 0);
    }

    // A quotation of the service reopened in an editor that adds a line; q is the editor's.
    void reopen(const std::vector<int32_t>& ids) {
        original = serviceQuotation(ids);
        q = original;
        opened = original;
        work = contents({{ids[0], 1}, {ids[1], 2}}, priceLists[0].titulo);
        work.opened = &opened;
    }

    // Saved while the service is busy, then the service answers again.
    void saveWhileBusy() {
        fault("sendCotizacion", "busy");
        EXPECT_TRUE(saveQuotation(q, work, std::time(nullptr), desk()));
        server->setFault("sendCotizacion", std::nullopt);
    }

    Cotizacion original, q, opened;
    EditorContents work;

    static std::vector<int32_t> linesOf(const Cotizacion& q) {
        std::vector<int32_t> lines;
        for (const CotizacionItem& line : q.items)
            lines.push_back(line.iditem * 100 + line.cant);
        return lines;
    }

    bool listed(int32_t id) {
        const auto all = listCotizaciones();
        return std::any_of(all.begin(), all.end(), [&](const Cotizacion& q) { return q.id == id; });
    }
};

TEST_F(UnsentChangeTest, KeptApartUntilTheServiceHoldsItThenSentByTheNextSave) {
    const auto ids = pricedItems(priceLists[0], 2);
    const std::vector<int32_t> before{ids[0] * 100 + 1};
    const std::vector<int32_t> changed{ids[0] * 100 + 1, ids[1] * 100 + 2};
    struct Case {
        const char* what;
        const char* mode; // the demo's fault on the save; nullptr: the service is down
        bool arrived;     // the service did the save before its answer went wrong
    };
    const Case cases[] = {
        {"sin conexión", nullptr, false},
        {"servicio ocupado (503)", "busy", false},
        {"error tras guardar (500)", "html500", true},
        {"respuesta perdida", "lost", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reopen(ids);
        const int32_t id = original.id;
        if (c.mode)
            fault("sendCotizacion", c.mode);
        else
            stopService();
        refreshed.clear();
        renumbered.clear();

        ASSERT_TRUE(saveQuotation(q, work, std::time(nullptr), desk()));
        // Kept apart under a local id, listed beside the service's copy, which is untouched.
        const int32_t localId = q.id;
        ASSERT_LT(localId, 0);
        EXPECT_EQ(linesOf(loadCotizacion(localId)), changed);
        EXPECT_EQ(loadCotizacion(localId).fecha, original.fecha);
        EXPECT_EQ(linesOf(loadCotizacion(id)), before);
        EXPECT_TRUE(listed(localId));
        EXPECT_TRUE(listed(id));
        EXPECT_EQ(refreshed, std::vector<int32_t>{localId});
        EXPECT_TRUE(logged("La cotización " + std::to_string(id) +
                           " no se pudo enviar: lo que hizo queda sin enviar como la cotización " +
                           std::to_string(localId) + "\r\n"));

        if (!c.mode) {
            ASSERT_GT(server->start(0), 0);
            Settings s = settings();
            s.serviceBaseUrl = server->baseUrl();
            setSettings(s);
        }
        server->setFault("sendCotizacion", std::nullopt);
        // The service's copy comes back: it replaces the unsent change only when it holds it.
        const int32_t adopted = refreshFromService(id);
        if (c.arrived) {
            EXPECT_EQ(adopted, localId);
            EXPECT_FALSE(cotizacionExists(localId));
            EXPECT_FALSE(unsentChangeOf(localId));
            EXPECT_EQ(linesOf(loadCotizacion(id)), changed);
            continue;
        }
        EXPECT_EQ(adopted, 0);
        EXPECT_EQ(linesOf(loadCotizacion(localId)), changed);
        EXPECT_EQ(linesOf(loadCotizacion(id)), before);

        // The next save, from the editor that still shows it, goes to the service's copy.
        server->clearRequests();
        ASSERT_TRUE(saveQuotation(q, work, std::time(nullptr), desk()));
        EXPECT_EQ(q.id, id);
        EXPECT_EQ(requestsWith("accion=sendCotizacion&id=" + std::to_string(id)), 1u);
        EXPECT_EQ(requestsWith("sendNewCotizacion"), 0u);
        EXPECT_EQ(linesOf(cotizacionFromJson(demoStore->quotation(id))), changed);
        EXPECT_EQ(linesOf(loadCotizacion(id)), changed);
        EXPECT_FALSE(cotizacionExists(localId));
        EXPECT_FALSE(unsentChangeOf(localId));
        EXPECT_EQ(renumbered, (std::vector<std::pair<int32_t, int32_t>>{{localId, id}}));
    }
}

// While the change waited, another counter changed or invoiced the service's copy: its next
// save asks, as a save over that copy would.
TEST_F(UnsentChangeTest, WhatTheServiceDidMeanwhileIsAskedAboutAtTheNextSave) {
    const auto ids = pricedItems(priceLists[0], 2);
    const std::vector<int32_t> changed{ids[0] * 100 + 1, ids[1] * 100 + 2};
    struct Case {
        const char* what;
        bool invoiced;        // else a line added at another counter
        bool fromList;        // the service's copy came back only as an entry of its list
        const char* question; // a part of the box's text
    };
    const Case cases[] = {
        {"modificada en otro mostrador", false, false, "fue modificada en otro mostrador"},
        {"modificada, vista sólo en la lista", false, true, "fue modificada en otro mostrador"},
        {"facturada en otro mostrador", true, false, "fue facturada después de que la abrió aquí"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reopen(ids);
        const int32_t id = original.id;
        saveWhileBusy();
        const int32_t localId = q.id;
        ASSERT_LT(localId, 0);

        if (c.invoiced)
            ASSERT_EQ(demoStore->invoice(id)["id"].asInt() > 0, true);
        else
            ASSERT_TRUE(demoStore->addQuotationLine(id));
        if (c.fromList) {
            Json::Value entry = demoStore->quotation(id);
            entry["idcotizacion"] = id;
            entry.removeMember("items");
            saveCotizacionJson(entry, 1);
        } else {
            refreshFromService(id);
        }
        const Cotizacion there = cotizacionFromJson(demoStore->quotation(id));

        prompts.shown.clear();
        prompts.answers = {true};
        server->clearRequests();
        ASSERT_TRUE(saveQuotation(q, work, std::time(nullptr), desk()));
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_NE(
            prompts.shown[0].text.find("La cotización " + std::to_string(id) + " " + c.question),
            std::string::npos);
        EXPECT_FALSE(cotizacionExists(localId));
        EXPECT_FALSE(unsentChangeOf(localId));
        ASSERT_GT(q.id, 0);
        EXPECT_EQ(linesOf(loadCotizacion(q.id)), changed);
        if (c.invoiced) {
            // The invoiced one stays as it was invoiced; the work is a quotation of its own.
            EXPECT_NE(q.id, id);
            EXPECT_EQ(requestsWith("sendNewCotizacion"), 1u);
            EXPECT_EQ(requestsWith("accion=sendCotizacion"), 0u);
            EXPECT_EQ(linesOf(cotizacionFromJson(demoStore->quotation(id))), linesOf(there));
        } else {
            EXPECT_EQ(q.id, id);
            EXPECT_EQ(requestsWith("accion=sendCotizacion&id=" + std::to_string(id)), 1u);
        }
        EXPECT_EQ(linesOf(cotizacionFromJson(demoStore->quotation(q.id))), changed);
    }
}

// "Facturar" saves first: a change the service did not take must not have the service invoice
// the copy it still holds, which is not what the customer was shown.
TEST_F(UnsentChangeTest, AnInvoiceWaitsForTheChangeToReachTheService) {
    reopen(pricedItems(priceLists[0], 2));
    fault("sendCotizacion", "busy");
    server->clearRequests();
    prompts.answers = {true};

    EXPECT_EQ(invoiceQuotation(q, work, std::time(nullptr), desk()), InvoiceOutcome::EditorStays);
    EXPECT_LT(q.id, 0);
    EXPECT_EQ(requestsWith("facturar"), 0u);
    EXPECT_EQ(demoStore->quotation(original.id)["idfactura"].asInt(), 0);
    ASSERT_FALSE(prompts.shown.empty());
    EXPECT_EQ(prompts.shown.back().text, "Es necesario estar conectado para poder facturar");
}

// An earlier "Facturar" of the service's copy lost its answer, and the service did invoice it:
// invoicing the unsent change asks the service first, and never has it invoice again.
TEST_F(UnsentChangeTest, AnInvoiceInDoubtIsSettledBeforeTheChangeIsInvoiced) {
    reopen(pricedItems(priceLists[0], 2));
    saveWhileBusy();
    ASSERT_LT(q.id, 0);
    ASSERT_TRUE(markInvoiceInDoubt(original.id, std::time(nullptr) - 600, 60));
    ASSERT_GT(demoStore->invoice(original.id)["id"].asInt(), 0);
    server->clearRequests();
    prompts.answers = {true, true, true};

    invoiceQuotation(q, work, std::time(nullptr), desk());
    EXPECT_EQ(requestsWith("accion=facturar"), 0u);
    EXPECT_GT(loadCotizacion(original.id).idfactura, 0);
    EXPECT_FALSE(invoiceInDoubt(original.id));
}
