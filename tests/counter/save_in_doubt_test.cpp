// A save whose answer is lost is never sent a second time, and a quotation another counter
// changed is never saved over without the person's word.
#include "counter/save_quotation.h"
#include "store/json_read.h"
#include "store/quotation_store.h"
#include "store/saves_in_doubt.h"
#include "support/counter_fixture.h"
#include "sync/entity_refresh.h"

#include <cmath>
#include <json/reader.h>
#include <set>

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
            EXPECT_TRUE(sentInDoubt(localId));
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
            EXPECT_FALSE(sentInDoubt(localId));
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
    EXPECT_TRUE(sentInDoubt(changedId));
    ASSERT_GT(server->start(0), 0);
    Settings s = settings();
    s.serviceBaseUrl = server->baseUrl();
    setSettings(s);

    uiQueue.clear();
    urgentQueue.clear();
    ASSERT_TRUE(fetchCotizaciones());
    // An entry that may be a send in doubt is fetched whole: its lines decide.
    for (const Tarea& task : urgentQueue.snapshot())
        ASSERT_TRUE(fetchCotizacion(task.id));
    urgentQueue.clear();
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
    EXPECT_FALSE(sentInDoubt(kept.id));
    const auto tasks = uiTasksOtherThanLog();
    EXPECT_NE(std::find(tasks.begin(), tasks.end(), Tarea{CotizacionAdoptada, keptId, {}, kept.id}),
              tasks.end());

    EXPECT_EQ(localCopies(changedId), 1);
    EXPECT_TRUE(sentInDoubt(changedId));
    Cotizacion reopened = loadCotizacion(changedId);
    server->clearRequests();
    EXPECT_TRUE(saveQuotation(reopened, contents({{ids[1], 5}}, list.titulo), now + 90, desk()));
    EXPECT_EQ(reopened.id, serviceIdOf(now + 1));
    EXPECT_EQ(requestsWith("accion=sendNewCotizacion"), 0u);
    EXPECT_EQ(readNumber(member(demoStore->quotation(reopened.id), "items")[0], "cant"), 5);
    EXPECT_EQ(localCopies(changedId), 0);
}

// A quotation another counter saved, or invoiced, while it was open here: the person is asked
// before their save goes over it, and "No" sends nothing and keeps the editor's work. An
// invoiced one is never saved over: "Sí" saves the editor's work as a new quotation.
TEST_F(SaveInDoubtTest, AQuotationChangedAtAnotherCounterIsSavedOverOnlyWhenThePersonSaysSo) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    enum class Sent { Over, AsNew, Nothing };
    struct Case {
        const char* name;
        const char* otherCounter;   // nullptr: nothing changed
        std::optional<bool> answer; // nullopt: no question expected
        Sent sent;
        const char* question = "";
    };
    const Case cases[] = {
        {"unchanged", nullptr, std::nullopt, Sent::Over},
        {"changed, no", "line", false, Sent::Nothing, "fue modificada en otro mostrador"},
        {"changed, yes", "line", true, Sent::Over, "fue modificada en otro mostrador"},
        {"invoiced, no", "invoice", false, Sent::Nothing, "fue facturada"},
        {"invoiced, yes", "invoice", true, Sent::AsNew,
         "fue facturada después de que la abrió aquí.\n\n¿Guardar lo que hizo como una "
         "cotización nueva?"},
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
        const Json::Value theirsOnService = demoStore->quotation(created.id);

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
        EXPECT_EQ(saved, c.sent != Sent::Nothing);
        EXPECT_EQ(requestsWith("accion=sendCotizacion"), c.sent == Sent::Over ? 1u : 0u);
        EXPECT_EQ(requestsWith("accion=sendNewCotizacion"), c.sent == Sent::AsNew ? 1u : 0u);
        if (c.sent == Sent::Over) {
            EXPECT_EQ(loadCotizacion(created.id).items[0].cant, 3);
            EXPECT_EQ(opened.items[0].cant, 3); // what it saved is what it knows now
            continue;
        }
        // Theirs stays as it is, here and at the service.
        EXPECT_EQ(loadCotizacion(created.id), theirs);
        EXPECT_EQ(demoStore->quotation(created.id), theirsOnService);
        if (c.sent == Sent::AsNew) {
            ASSERT_GT(working.id, 0);
            EXPECT_NE(working.id, created.id);
            EXPECT_EQ(working.idfactura, 0);
            // Until the service's totals come, the list shows its own lines', not the invoiced
            // one's.
            const Cotizacion asNew = loadCotizacion(working.id);
            EXPECT_EQ(asNew.lineas, 1);
            EXPECT_EQ(asNew.nitems, 3);
            EXPECT_DOUBLE_EQ(asNew.importe, std::round(3 * asNew.items[0].preciou * 100) / 100);
            EXPECT_EQ(asNew.items[0].cant, 3);
            EXPECT_EQ(readNumber(member(demoStore->quotation(working.id), "items")[0], "cant"), 3);
            EXPECT_EQ(opened.id, working.id);
            EXPECT_EQ(refreshed.back(), working.id);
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
    EXPECT_TRUE(sentInDoubt(localId)); // the service has it: the next save looks first
}

// The record that keeps a lost answer from bringing a second copy cannot be written (a full
// disk): nothing goes out, and the person is told; the work stays on this machine.
TEST_F(SaveInDoubtTest, ASaveWhoseDoubtCannotBeRecordedIsNotSent) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    ASSERT_TRUE(execStatement(mainDb(), "CREATE TRIGGER lleno BEFORE INSERT ON cotizacionesdudosas "
                                        "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;"));
    Cotizacion q;
    saveQuotation(q, contents({{ids[0], 1}}, list.titulo), std::time(nullptr), desk());
    EXPECT_EQ(requestsWith("accion=sendNewCotizacion"), 0u);
    EXPECT_LT(q.id, 0);
    EXPECT_EQ(localCopies(q.id), 1);
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{
                                   "No se pudo anotar el envío en este equipo: la cotización no se "
                                   "envió al servidor. Revise el disco e intente de nuevo."});
}

namespace {

// A walk-in quotation: no title, no client.
EditorContents blank(EditorContents c) {
    c.header.titulo.clear();
    c.header.nombre.clear();
    c.header.numdoc.clear();
    c.header.direccion.clear();
    return c;
}

} // namespace

// Two walk-in quotations first saved in the same second (two tabs), one reaching the service
// with its answer lost and one lost before it: their headers are the same. The service's list
// names a candidate, its lines decide: only the one that arrived takes the service's copy's
// place, and the other, saved again, goes out as new instead of over it.
TEST_F(SaveInDoubtTest, OfTwoBlankQuotationsOfOneSecondOnlyTheOneThatArrivedIsAdopted) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 2);
    const int64_t now = std::time(nullptr) + 100; // no demo quotation of that second
    const EditorContents first = blank(contents({{ids[0], 1}}, list.titulo));
    const EditorContents second = blank(contents({{ids[1], 2}}, list.titulo));
    failSends("refuse", true);
    Cotizacion arrived;
    saveQuotation(arrived, first, now, desk());
    failSends("refuse", false);
    Cotizacion lost;
    saveQuotation(lost, second, now, desk());
    fault("sendNewCotizacion", "none");
    ASSERT_LT(arrived.id, 0);
    ASSERT_LT(lost.id, 0);
    ASSERT_EQ(serviceCopies(now), 1);

    // The list alone takes no local copy for the service's: it has the entry fetched whole.
    urgentQueue.clear();
    ASSERT_TRUE(fetchCotizaciones());
    EXPECT_EQ(localCopies(arrived.id), 1);
    EXPECT_EQ(localCopies(lost.id), 1);
    const auto queued = urgentQueue.snapshot();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].kind, RefreshCotizacion);
    const int32_t serviceId = queued[0].id;
    ASSERT_TRUE(fetchCotizacion(serviceId));
    EXPECT_EQ(localCopies(arrived.id), 0);
    EXPECT_EQ(localCopies(lost.id), 1);
    EXPECT_TRUE(sentInDoubt(lost.id));

    server->clearRequests();
    Cotizacion reopened = loadCotizacion(lost.id);
    EXPECT_TRUE(saveQuotation(reopened, second, now + 30, desk()));
    EXPECT_EQ(requestsWith("accion=sendNewCotizacion"), 1u);
    EXPECT_EQ(requestsWith("accion=sendCotizacion"), 0u);
    EXPECT_EQ(serviceCopies(now), 2);
    EXPECT_EQ(readNumber(member(demoStore->quotation(serviceId), "items")[0], "iditem"), ids[0]);
    EXPECT_EQ(localCopies(lost.id), 0);
}

// Another counter's quotation of the same second, with the same header and as many lines and
// units but other items: it is never taken for ours, on the worker's list nor at a save, and
// nothing is sent over it.
TEST_F(SaveInDoubtTest, AnotherCountersQuotationWithTheSameHeaderIsNeverTakenForOurs) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 2);
    const int64_t now = std::time(nullptr) + 100; // no demo quotation of that second
    const EditorContents ours = blank(contents({{ids[0], 1}}, list.titulo));
    failSends("refuse", false);
    Cotizacion q;
    saveQuotation(q, ours, now, desk());
    fault("sendNewCotizacion", "none");
    ASSERT_LT(q.id, 0);
    Json::Value theirs = cotizacionToJson(loadCotizacion(q.id));
    theirs["items"][0]["iditem"] = ids[1];
    const int64_t theirsId = demoStore->storeSentQuotation(theirs, 0);

    urgentQueue.clear();
    ASSERT_TRUE(fetchCotizaciones());
    ASSERT_TRUE(fetchCotizacion(static_cast<int32_t>(theirsId)));
    EXPECT_EQ(localCopies(q.id), 1);
    EXPECT_TRUE(sentInDoubt(q.id));

    server->clearRequests();
    Cotizacion reopened = loadCotizacion(q.id);
    EXPECT_TRUE(saveQuotation(reopened, ours, now + 30, desk()));
    EXPECT_EQ(requestsWith("accion=sendCotizacion"), 0u);
    EXPECT_EQ(requestsWith("accion=sendNewCotizacion"), 1u);
    EXPECT_EQ(readNumber(member(demoStore->quotation(theirsId), "items")[0], "iditem"), ids[1]);
    EXPECT_EQ(serviceCopies(now), 2);
}

// Two walk-in quotations alike in everything sent, saved in one second while the service
// stored them and the answers were lost (or only the first arrived): copies alike pair one to
// one, on the worker's fetches as at a save, so nothing is a dead end: each local copy goes to
// its own copy of the service, and a send left without one goes out as new.
TEST_F(SaveInDoubtTest, SendsAlikeArePairedOneToOneWithTheCopiesThatArrived) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    struct Case {
        const char* name;
        bool secondArrived;
        bool workerFirst; // the worker fetches the copies before the person saves again
        bool noLines = false;
    };
    int64_t now = std::time(nullptr) + 100; // no demo quotation of that second
    for (const Case& c : {Case{"both arrived, the worker first", true, true},
                          Case{"both arrived, no lines, the worker first", true, true, true},
                          Case{"both arrived, saved again first", true, false},
                          Case{"both arrived, no lines, saved again first", true, false, true},
                          Case{"only the first arrived, the worker first", false, true},
                          Case{"only the first arrived, saved again first", false, false}}) {
        SCOPED_TRACE(c.name);
        EditorContents same = blank(contents({{ids[0], 1}}, list.titulo));
        if (c.noLines)
            same.rows.clear();
        now += 100;
        failSends("refuse", true);
        Cotizacion first;
        saveQuotation(first, same, now, desk());
        failSends("refuse", c.secondArrived);
        Cotizacion second;
        saveQuotation(second, same, now, desk());
        fault("sendNewCotizacion", "none");
        ASSERT_LT(second.id, 0);
        ASSERT_NE(first.id, second.id);
        ASSERT_EQ(serviceCopies(now), c.secondArrived ? 2 : 1);
        uiQueue.clear();
        urgentQueue.clear();
        server->clearRequests();
        if (c.workerFirst) {
            ASSERT_TRUE(fetchCotizaciones());
            for (const Tarea& task : urgentQueue.snapshot())
                ASSERT_TRUE(fetchCotizacion(task.id));
            EXPECT_EQ(localCopies(first.id), 0);
            EXPECT_EQ(localCopies(second.id), c.secondArrived ? 0 : 1);
            std::vector<int32_t> adoptedFrom;
            for (const Tarea& task : uiTasksOtherThanLog())
                if (task.kind == CotizacionAdoptada)
                    adoptedFrom.push_back(task.formerId);
            EXPECT_EQ(adoptedFrom.size(), c.secondArrived ? 2u : 1u);
        }
        const auto texts = loggedTexts();
        EXPECT_TRUE(std::none_of(texts.begin(), texts.end(), [](const std::string& t) {
            return t.find("coincide con varias cotizaciones") != std::string::npos;
        }));

        std::set<int32_t> savedAs;
        for (const Cotizacion* q : {&first, &second}) {
            if (localCopies(q->id) == 0 && !cotizacionExists(q->id))
                continue; // the worker took the service's copy for it
            Cotizacion reopened = loadCotizacion(q->id);
            EXPECT_TRUE(saveQuotation(reopened, same, now + 30, desk()));
            EXPECT_GT(reopened.id, 0);
            savedAs.insert(reopened.id);
            EXPECT_EQ(localCopies(q->id), 0);
        }
        EXPECT_TRUE(prompts.shown.empty());
        EXPECT_EQ(serviceCopies(now), 2);
        EXPECT_EQ(requestsWith("accion=sendNewCotizacion"), c.secondArrived ? 0u : 1u);
        EXPECT_EQ(savedAs.size(), c.workerFirst ? (c.secondArrived ? 0u : 1u) : 2u);
        EXPECT_EQ(count("SELECT COUNT(*) FROM cotizacioneslocales"), 0);
    }
}

// Our send, lost before it arrived, matches two quotations of the service that differ in what
// was sent (another counter's): nothing is taken for ours without the person. The box says so;
// "No" keeps the work here unsent, "Sí" sends it as a new quotation.
TEST_F(SaveInDoubtTest, CopiesThatDifferAreAskedAboutAndSentAsNewWhenThePersonSaysSo) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    const int64_t now = std::time(nullptr) + 100; // no demo quotation of that second
    const EditorContents ours = blank(contents({{ids[0], 1}}, list.titulo));
    failSends("refuse", false);
    Cotizacion q;
    saveQuotation(q, ours, now, desk());
    fault("sendNewCotizacion", "none");
    const int32_t localId = q.id;
    ASSERT_LT(localId, 0);
    Json::Value theirs = cotizacionToJson(loadCotizacion(localId));
    theirs["direccion"] = "Otra 1";
    const int64_t a = demoStore->storeSentQuotation(theirs, 0);
    theirs["direccion"] = "Otra 2";
    const int64_t b = demoStore->storeSentQuotation(theirs, 0);

    for (const bool sendIt : {false, true}) {
        SCOPED_TRACE(sendIt ? "yes" : "no");
        server->clearRequests();
        prompts.shown.clear();
        prompts.answers = {sendIt};
        Cotizacion reopened = loadCotizacion(localId);
        EXPECT_TRUE(saveQuotation(reopened, ours, now + 30, desk()));
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(
            prompts.shown[0].text,
            "Un envío anterior de la cotización " + std::to_string(localId) +
                " pudo llegar al servidor, pero coincide con varias cotizaciones distintas (" +
                std::to_string(a) + ", " + std::to_string(b) +
                ") y no se puede saber cuál es.\n\n¿Enviar lo que hizo como una cotización "
                "nueva? Si una de ellas ya es esta, quedará repetida.");
        EXPECT_EQ(requestsWith("accion=sendCotizacion"), 0u);
        EXPECT_EQ(requestsWith("accion=sendNewCotizacion"), sendIt ? 1u : 0u);
        EXPECT_EQ(serviceCopies(now), sendIt ? 3 : 2);
        EXPECT_EQ(localCopies(localId), sendIt ? 0 : 1);
        if (sendIt) {
            EXPECT_GT(reopened.id, 0);
            EXPECT_NE(reopened.id, a);
            EXPECT_NE(reopened.id, b);
            EXPECT_FALSE(sentInDoubt(localId));
        } else {
            EXPECT_EQ(reopened.id, localId);
            EXPECT_TRUE(sentInDoubt(localId));
        }
    }
}

// A local quotation whose earlier send the service holds as S: the save goes to S. When that
// upload fails, nothing counts as sent: the edits stay here under the local id, unsent and in
// doubt, S is left as the service has it, and the next save sends them to S.
TEST_F(SaveInDoubtTest, AFailedUploadToTheFoundCopyKeepsTheWorkHere) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    const int64_t now = std::time(nullptr) + 100; // no demo quotation of that second
    failSends("refuse", true);
    Cotizacion q;
    saveQuotation(q, contents({{ids[0], 1}}, list.titulo), now, desk());
    fault("sendNewCotizacion", "none");
    const int32_t localId = q.id;
    ASSERT_LT(localId, 0);
    ASSERT_EQ(serviceCopies(now), 1);

    server->setFault("sendCotizacion", Fault{"refuse", 0, true});
    renumbered.clear();
    refreshed.clear();
    Cotizacion reopened = loadCotizacion(localId);
    EXPECT_TRUE(saveQuotation(reopened, contents({{ids[0], 4}}, list.titulo), now + 30, desk()));
    EXPECT_EQ(requestsWith("accion=sendCotizacion&id="), 1u);
    EXPECT_EQ(reopened.id, localId);
    EXPECT_EQ(localCopies(localId), 1);
    EXPECT_EQ(loadCotizacion(localId).items[0].cant, 4);
    EXPECT_TRUE(sentInDoubt(localId));
    EXPECT_TRUE(renumbered.empty());
    EXPECT_EQ(refreshed, std::vector<int32_t>{localId});
    EXPECT_EQ(count("SELECT COUNT(*) FROM cotizaciones WHERE fecha=" + std::to_string(now)), 0);

    server->setFault("sendCotizacion", std::nullopt);
    server->clearRequests();
    reopened = loadCotizacion(localId);
    EXPECT_TRUE(saveQuotation(reopened, contents({{ids[0], 4}}, list.titulo), now + 60, desk()));
    ASSERT_GT(reopened.id, 0);
    EXPECT_EQ(requestsWith("accion=sendCotizacion&id=" + std::to_string(reopened.id)), 1u);
    EXPECT_EQ(requestsWith("accion=sendNewCotizacion"), 0u);
    EXPECT_EQ(readNumber(member(demoStore->quotation(reopened.id), "items")[0], "cant"), 4);
    EXPECT_EQ(localCopies(localId), 0);
    EXPECT_FALSE(sentInDoubt(localId));
    EXPECT_EQ(serviceCopies(now), 1);
    EXPECT_EQ(renumbered, (std::vector<std::pair<int32_t, int32_t>>{{localId, reopened.id}}));
}

// The worker takes the service's copy for a local quotation (its transaction commits, the doubt
// goes) while the window's renumbering of the open editor still waits on the pump. A save in
// that moment goes to the service's copy, never out as a second new quotation.
TEST_F(SaveInDoubtTest, ASaveInTheMomentOfAdoptionGoesToTheServicesCopy) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    const int64_t now = std::time(nullptr) + 100; // no demo quotation of that second
    failSends("refuse", true);
    Cotizacion q;
    saveQuotation(q, contents({{ids[0], 1}}, list.titulo), now, desk());
    fault("sendNewCotizacion", "none");
    const int32_t localId = q.id;
    ASSERT_LT(localId, 0);
    Cotizacion opened = loadCotizacion(localId);

    uiQueue.clear();
    urgentQueue.clear();
    ASSERT_TRUE(fetchCotizaciones());
    ASSERT_EQ(urgentQueue.size(), 1u);
    const int32_t serviceId = urgentQueue.front().id;
    ASSERT_TRUE(fetchCotizacion(serviceId));
    ASSERT_EQ(localCopies(localId), 0);
    const auto tasks = uiTasksOtherThanLog();
    ASSERT_NE(
        std::find(tasks.begin(), tasks.end(), Tarea{CotizacionAdoptada, serviceId, {}, localId}),
        tasks.end()); // not yet run: the pump is held

    server->clearRequests();
    renumbered.clear();
    EditorContents edited = contents({{ids[0], 3}}, list.titulo);
    edited.opened = &opened;
    EXPECT_TRUE(saveQuotation(q, edited, now + 30, desk()));
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(q.id, serviceId);
    EXPECT_EQ(requestsWith("accion=sendNewCotizacion"), 0u);
    EXPECT_EQ(requestsWith("accion=sendCotizacion&id=" + std::to_string(serviceId)), 1u);
    EXPECT_EQ(serviceCopies(now), 1);
    EXPECT_EQ(readNumber(member(demoStore->quotation(serviceId), "items")[0], "cant"), 3);
    EXPECT_EQ(count("SELECT COUNT(*) FROM cotizacioneslocales"), 0);
    EXPECT_EQ(renumbered, (std::vector<std::pair<int32_t, int32_t>>{{localId, serviceId}}));
}
