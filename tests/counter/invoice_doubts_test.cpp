// An invoice in doubt is asked about by the worker, not only when its quotation is opened: a
// counter stopped dead while "facturar" was out shows the invoice the service issued.
#include "counter/save_quotation.h"
#include "store/json_read.h"
#include "store/quotation_store.h"
#include "support/counter_fixture.h"
#include "support/scripted_server.h"
#include "sync/invoice_doubts.h"
#include "sync/worker.h"

class InvoiceDoubtsTest : public CounterTest {
  protected:
    // A quotation whose "facturar" went out and got no answer; issued or not at the service.
    // sentAgo: how long ago the request went out, against its bound of a minute.
    Cotizacion inDoubt(bool issued, int64_t sentAgo = 600) {
        const auto ids = pricedItems(priceLists[0], 1);
        Cotizacion q;
        EXPECT_TRUE(saveQuotation(q, contents({{ids[0], 1}}, priceLists[0].titulo),
                                  std::time(nullptr), desk()));
        EXPECT_TRUE(markInvoiceInDoubt(q.id, std::time(nullptr) - sentAgo, 60));
        if (issued)
            number[q.id] = readText(demoStore->invoice(q.id), "snfactura");
        return q;
    }

    std::map<int32_t, std::string> number;
};

TEST_F(InvoiceDoubtsTest, AtStartEachInvoiceInDoubtIsAskedAboutUntilTheServiceAnswers) {
    const Cotizacion issued = inDoubt(true);
    const Cotizacion notIssued = inDoubt(false);
    ASSERT_FALSE(number[issued.id].empty());
    urgentQueue.clear();
    queueInvoiceChecks();
    EXPECT_EQ(urgentQueue.snapshot(),
              (std::vector<Tarea>{{CheckInvoiceInDoubt, issued.id, {}, 0},
                                  {CheckInvoiceInDoubt, notIssued.id, {}, 0}}));

    // No answer: the checks stay for another try, and nothing changes.
    server->setFault("getcotizacionid", Fault{"refuse", 0, true});
    for (const Tarea& task : urgentQueue.snapshot())
        EXPECT_FALSE(executeWorkerTask(task));
    EXPECT_TRUE(invoiceInDoubt(issued.id));
    EXPECT_EQ(loadCotizacion(issued.id).idfactura, 0);

    server->setFault("getcotizacionid", std::nullopt);
    uiQueue.clear();
    for (const Tarea& task : urgentQueue.snapshot())
        EXPECT_TRUE(executeWorkerTask(task));
    const Cotizacion stored = loadCotizacion(issued.id);
    EXPECT_GT(stored.idfactura, 0);
    EXPECT_EQ(stored.snfactura, number[issued.id]);
    EXPECT_FALSE(invoiceInDoubt(issued.id));
    // Its row in "Cotizaciones" shows the number.
    const auto tasks = uiTasksOtherThanLog();
    EXPECT_NE(std::find(tasks.begin(), tasks.end(), Tarea{CotizacionRefreshed, issued.id, {}, 0}),
              tasks.end());
    // None shown: the doubt stays for the person to settle, and the quotation as it was.
    EXPECT_TRUE(invoiceInDoubt(notIssued.id));
    EXPECT_EQ(loadCotizacion(notIssued.id), notIssued);
}

// The service answers again after failing: the worker's next turn asks about the invoices in
// doubt at once; a poll that merely goes on succeeding asks nothing.
TEST_F(InvoiceDoubtsTest, TheServiceAnsweringAgainHasTheInvoicesInDoubtAskedAbout) {
    const Cotizacion issued = inDoubt(true);
    // Only the reconnection may ask: no announcement of the quotation waits.
    for (const Json::Value& notification : demoStore->pendingNotifications())
        demoStore->deleteNotification(readNumber64(notification, "id"));
    urgentQueue.clear();
    int idle = 0;
    runWorkerCycle(idle);
    EXPECT_EQ(requestsWith("accion=getcotizacionid&id=" + std::to_string(issued.id)), 0u);
    EXPECT_TRUE(invoiceInDoubt(issued.id));

    serviceReachable = false;
    idle = 0;
    runWorkerCycle(idle);
    EXPECT_TRUE(serviceReachable);
    EXPECT_EQ(requestsWith("accion=getcotizacionid&id=" + std::to_string(issued.id)), 1u);
    EXPECT_EQ(loadCotizacion(issued.id).snfactura, number[issued.id]);
    EXPECT_FALSE(invoiceInDoubt(issued.id));
}

// "facturar" got no usable answer a moment ago: the person is told the outcome is unknown, and
// the worker asks until the request cannot be under way any more, so that an invoice the
// service issues late still reaches the list.
TEST_F(InvoiceDoubtsTest, AnInvoiceOfUnknownOutcomeIsAskedAboutWhileTheRequestMayStillRun) {
    const Cotizacion late = inDoubt(false, 0);
    const Cotizacion over = inDoubt(false, 600);
    EXPECT_FALSE(executeWorkerTask(Tarea{CheckInvoiceInDoubt, late.id, {}, 0}));
    EXPECT_TRUE(executeWorkerTask(Tarea{CheckInvoiceInDoubt, over.id, {}, 0}));
    EXPECT_TRUE(invoiceInDoubt(over.id));

    const std::string number = readText(demoStore->invoice(late.id), "snfactura");
    EXPECT_TRUE(executeWorkerTask(Tarea{CheckInvoiceInDoubt, late.id, {}, 0}));
    EXPECT_EQ(loadCotizacion(late.id).snfactura, number);
    EXPECT_FALSE(invoiceInDoubt(late.id));
}

// A host that turns the question away (a rate limiter, a maintenance page) has said nothing:
// the check stays for another try instead of being dropped as answered.
TEST_F(InvoiceDoubtsTest, ABusyHostLeavesTheCheckForAnotherTry) {
    const Cotizacion issued = inDoubt(true);
    for (const int status : {429, 502, 503, 504}) {
        SCOPED_TRACE(status);
        ScriptedServer busy([status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_header("Retry-After", "1");
            res.set_content("<html><body>Servicio no disponible</body></html>", "text/html");
        });
        Settings s = settings();
        const std::string service = s.serviceBaseUrl;
        s.serviceBaseUrl = busy.baseUrl();
        setSettings(s);
        EXPECT_FALSE(executeWorkerTask(Tarea{CheckInvoiceInDoubt, issued.id, {}, 0}));
        dropThreadConnection();
        busy.stop();
        s.serviceBaseUrl = service;
        setSettings(s);
        EXPECT_TRUE(invoiceInDoubt(issued.id));
    }
    EXPECT_TRUE(executeWorkerTask(Tarea{CheckInvoiceInDoubt, issued.id, {}, 0}));
    EXPECT_EQ(loadCotizacion(issued.id).snfactura, number[issued.id]);
}

// A request bound further off than any request can run (the clock was set back since it went
// out) is no reason to hold the worker's queue, nor the person's next "Facturar", for hours.
TEST_F(InvoiceDoubtsTest, ABoundLeftAheadByAClockSetBackIsOver) {
    const Cotizacion q = inDoubt(false);
    const int64_t now = std::time(nullptr);
    ASSERT_TRUE(markInvoiceInDoubt(q.id, now + 3 * 3600, 60));
    EXPECT_FALSE(invoiceRequestMayStillRun(q.id, now));
    EXPECT_TRUE(executeWorkerTask(Tarea{CheckInvoiceInDoubt, q.id, {}, 0}));
    EXPECT_TRUE(invoiceInDoubt(q.id)); // only the person settles it
    // A request just sent is still within its bound.
    ASSERT_TRUE(markInvoiceInDoubt(q.id, now, 60));
    EXPECT_TRUE(invoiceRequestMayStillRun(q.id, now));
    EXPECT_FALSE(executeWorkerTask(Tarea{CheckInvoiceInDoubt, q.id, {}, 0}));
}
