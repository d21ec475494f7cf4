// A save whose answer is lost is never sent a second time, and a quotation another counter
// changed is never saved over without the person's word.
#include "counter/save_quotation.h"
#include "store/json_read.h"
#include "store/quotation_store.h"
#include "store/saves_in_doubt.h"
#include "support/counter_fixture.h"
#include "sync/entity_refresh.h"

#include <json/reader.h>

namespace {

class SaveInDoubtTest : public CounterTest {
  protected:
    // How many quotations the service holds with this save time.
    int serviceCopies(int64_t fecha) const {
        Json::Value list;
        std::istringstream(demoStore->quotationListJson()) >> list;
        int copies = 0;
        for (const Json::Value& q : list)
            copies += q["fecha"].asInt64() == fecha;
        return copies;
    }

    void failSends(const char* mode, bool storedFirst) {
        server->setFault("sendNewCotizacion", Fault{mode, 0, !storedFirst});
    }

    int localCopies(int32_t localId) const {
        return count("SELECT COUNT(*) FROM cotizacioneslocales WHERE id=" +
                     std::to_string(localId));
    }
};

} // namespace

// Every way the answer can be lost, with the service having stored the quotation and not: the
// person opens the local copy and saves it again, and the service ends with one copy.
TEST_F(SaveInDoubtTest, ASaveWhoseAnswerWasLostIsNeverSentTwice) {
    TransportLimits limits;
    limits.connectTimeoutSeconds = 5;
    limits.lowSpeedTimeSeconds = 1; // "never": the silent service is given up after a second
    setTransportLimits(limits);
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 2);
    int64_t now = std::time(nullptr);
    for (const char* mode : {"refuse", "notjson", "never"}) {
        for (const bool storedFirst : {true, false}) {
            SCOPED_TRACE(std::string(mode) + (storedFirst ? ", stored" : ", not stored"));
            now += 1000;
            server->clearRequests();
            renumbered.clear();
            failSends(mode, storedFirst);
            Cotizacion q;
            EXPECT_TRUE(saveQuotation(q, contents({{ids[0], 2}}, list.titulo), now, desk()));
            const int32_t localId = q.id;
            ASSERT_LT(localId, 0);
            EXPECT_TRUE(saveInDoubt(localId));
            EXPECT_EQ(localCopies(localId), 1);
            EXPECT_EQ(serviceCopies(now), storedFirst ? 1 : 0);
            fault("sendNewCotizacion", "none");

            // Opened from the list and saved again, one more line added.
            Cotizacion reopened = loadCotizacion(localId);
            EXPECT_TRUE(saveQuotation(reopened, contents({{ids[0], 2}, {ids[1], 1}}, list.titulo),
                                      now + 30, desk()));
            ASSERT_GT(reopened.id, 0);
            EXPECT_EQ(serviceCopies(now), 1);
            EXPECT_EQ(requestsWith("accion=sendNewCotizacion"), storedFirst ? 1u : 2u);
            EXPECT_EQ(requestsWith("accion=sendCotizacion&id=" + std::to_string(reopened.id)),
                      storedFirst ? 1u : 0u);
            EXPECT_EQ(arraySize(member(demoStore->quotation(reopened.id), "items")), 2u);
            EXPECT_EQ(localCopies(localId), 0);
            EXPECT_FALSE(saveInDoubt(localId));
            EXPECT_EQ(renumbered,
                      (std::vector<std::pair<int32_t, int32_t>>{{localId, reopened.id}}));
        }
    }
}

// The service's copy arrives (its announcement) before the person opens the local one: it
// takes the local copy's place at once, and the window hears it. A local copy changed since
// the lost send stays until its next save, which replaces the service's copy with the change.
TEST_F(SaveInDoubtTest, TheServicesCopyTakesTheLocalCopysPlaceWhenItArrives) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 2);
    const int64_t now = std::time(nullptr);
    fault("sendNewCotizacion", "refuse");
    Cotizacion kept, changed;
    saveQuotation(kept, contents({{ids[0], 1}}, list.titulo), now, desk());
    saveQuotation(changed, contents({{ids[1], 1}}, list.titulo), now + 1, desk());
    fault("sendNewCotizacion", "none");
    ASSERT_LT(kept.id, 0);
    ASSERT_LT(changed.id, 0);
    // Changed offline, while the service cannot say whether it holds the first send.
    stopService();
    const int32_t changedId = changed.id;
    EXPECT_TRUE(saveQuotation(changed, contents({{ids[1], 5}}, list.titulo), now + 60, desk()));
    EXPECT_EQ(changed.id, changedId);
    EXPECT_TRUE(saveInDoubt(changedId));
    ASSERT_GT(server->start(0), 0);
    Settings s = settings();
    s.serviceBaseUrl = server->baseUrl();
    setSettings(s);

    uiQueue.clear();
    ASSERT_TRUE(fetchCotizaciones());
    const auto listed = listCotizaciones();
    const auto serviceIdOf = [&](int64_t fecha) {
        for (const Cotizacion& c : listed)
            if (c.fecha == fecha && c.id > 0 && c.titulo == "Obra Pérez")
                return c.id;
        return 0;
    };
    const int32_t keptId = serviceIdOf(now);
    ASSERT_GT(keptId, 0);
    EXPECT_EQ(localCopies(kept.id), 0);
    EXPECT_FALSE(saveInDoubt(kept.id));
    const auto tasks = uiTasksOtherThanLog();
    EXPECT_NE(std::find(tasks.begin(), tasks.end(),
                        Tarea{CotizacionAdoptada, keptId, std::to_string(kept.id)}),
              tasks.end());

    EXPECT_EQ(localCopies(changedId), 1);
    EXPECT_TRUE(saveInDoubt(changedId));
    Cotizacion reopened = loadCotizacion(changedId);
    server->clearRequests();
    EXPECT_TRUE(saveQuotation(reopened, contents({{ids[1], 5}}, list.titulo), now + 90, desk()));
    EXPECT_EQ(reopened.id, serviceIdOf(now + 1));
    EXPECT_EQ(requestsWith("accion=sendNewCotizacion"), 0u);
    EXPECT_EQ(readNumber(member(demoStore->quotation(reopened.id), "items")[0], "cant"), 5);
    EXPECT_EQ(localCopies(changedId), 0);
}

// A quotation another counter saved, or invoiced, while it was open here: the person is asked
// before their save goes over it, and "No" sends nothing and keeps the editor's work.
TEST_F(SaveInDoubtTest, AQuotationChangedAtAnotherCounterIsSavedOverOnlyWhenThePersonSaysSo) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    struct Case {
        const char* name;
        const char* otherCounter;   // nullptr: nothing changed
        std::optional<bool> answer; // nullopt: no question expected
        const char* question = "";
    };
    const Case cases[] = {
        {"unchanged", nullptr, std::nullopt},
        {"changed, no", "line", false, "fue modificada en otro mostrador"},
        {"changed, yes", "line", true, "fue modificada en otro mostrador"},
        {"invoiced, no", "invoice", false, "fue facturada"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cotizacion created;
        ASSERT_TRUE(saveQuotation(created, contents({{ids[0], 1}}, list.titulo), std::time(nullptr),
                                  desk()));
        ASSERT_GT(created.id, 0);
        // The service's echo of this counter's own save, with its totals, changes nothing.
        ASSERT_TRUE(fetchCotizacion(created.id));
        // The editor's working quotation changes as the person adds units; what it opened
        // does not.
        Cotizacion opened = created;
        Cotizacion working = created;
        adjustQuantity(working, ids[0], 2);

        const std::string other = c.otherCounter ? c.otherCounter : "";
        if (other == "line") {
            ASSERT_TRUE(demoStore->addQuotationLine(created.id));
        } else if (other == "invoice") {
            ASSERT_GT(readNumber(demoStore->invoice(created.id), "id"), 0);
        }
        ASSERT_TRUE(fetchCotizacion(created.id));
        const Cotizacion theirs = loadCotizacion(created.id);

        prompts.shown.clear();
        prompts.answers.clear();
        if (c.answer)
            prompts.answers.push_back(*c.answer);
        server->clearRequests();
        EditorContents edited = contents({{ids[0], 3}}, list.titulo);
        edited.opened = &opened;
        const bool saved = saveQuotation(working, edited, std::time(nullptr), desk());
        if (!c.answer) {
            EXPECT_TRUE(prompts.shown.empty());
        } else {
            ASSERT_EQ(prompts.shown.size(), 1u);
            EXPECT_NE(prompts.shown[0].text.find(c.question), std::string::npos)
                << prompts.shown[0].text;
            EXPECT_NE(prompts.shown[0].text.find(std::to_string(created.id)), std::string::npos);
        }
        const bool sent = !c.answer || *c.answer;
        EXPECT_EQ(saved, sent);
        EXPECT_EQ(requestsWith("accion=sendCotizacion"), sent ? 1u : 0u);
        if (!sent) {
            EXPECT_EQ(loadCotizacion(created.id).items.size(), theirs.items.size());
            EXPECT_EQ(loadCotizacion(created.id).idfactura, theirs.idfactura);
        } else {
            EXPECT_EQ(loadCotizacion(created.id).items[0].cant, 3);
            EXPECT_EQ(opened.items[0].cant, 3); // what it saved is what it knows now
        }
    }
}

// Sent, but its local copy cannot be removed: the store keeps the local copy whole, and the
// list and the editors keep its number, since that is what the store still holds.
TEST_F(SaveInDoubtTest, ASaveTheStoreCannotWriteRenumbersNothing) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    fault("sendNewCotizacion", "html500"); // refused: plainly not stored
    Cotizacion q;
    saveQuotation(q, contents({{ids[0], 1}}, list.titulo), std::time(nullptr), desk());
    const int32_t localId = q.id;
    ASSERT_LT(localId, 0);
    fault("sendNewCotizacion", "none");
    ASSERT_TRUE(execStatement(mainDb(), "CREATE TRIGGER fijo BEFORE DELETE ON cotizacioneslocales "
                                        "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;"));
    renumbered.clear();
    refreshed.clear();
    EXPECT_FALSE(
        saveQuotation(q, contents({{ids[0], 2}}, list.titulo), std::time(nullptr), desk()));
    EXPECT_EQ(q.id, localId);
    EXPECT_TRUE(renumbered.empty());
    EXPECT_TRUE(refreshed.empty());
    EXPECT_EQ(localCopies(localId), 1);
    EXPECT_TRUE(saveInDoubt(localId)); // the service has it: the next save looks first
}
