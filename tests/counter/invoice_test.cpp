#include "counter/documents.h"
#include "counter/invoice.h"
#include "counter/save_quotation.h"
#include "store/json_read.h"
#include "store/quotation_store.h"
#include "support/catalogue.h"
#include "support/counter_fixture.h"
#include "support/scripted_server.h"
#include "sync/blocking_call.h"
#include "sync/http_transport.h"

#include <ctime>
#include <thread>

class InvoiceTest : public CounterTest {
  protected:
    const char* const question = "Está por generar un nuevo comprobate ¿Está seguro?";

    InvoiceOutcome invoice(Cotizacion& q, const EditorContents& c, bool yes = true) {
        return invoiceAnswering(q, c, {yes});
    }
    InvoiceOutcome invoiceAnswering(Cotizacion& q, const EditorContents& c,
                                    std::vector<bool> answers) {
        prompts.answers = std::move(answers);
        return invoiceQuotation(q, c, std::time(nullptr), desk());
    }

    // What the person reads when "facturar" got no usable answer and the service does not show
    // the invoice yet.
    static std::string outcomeUnknown(int32_t id) {
        return "No se sabe si se generó la factura de la cotización " + std::to_string(id) +
               ": el servidor no dio una respuesta válida y puede haberla generado igual. No "
               "vuelva a facturarla: se le seguirá preguntando al servidor y, si la factura "
               "existe, aparecerá en la lista de cotizaciones.";
    }
    static std::string invoiceAgain(int32_t id) {
        return "Un pedido de factura anterior de la cotización " + std::to_string(id) +
               " no tuvo respuesta. El servidor no muestra ninguna factura para ella, pero puede "
               "que exista.\n\n¿Facturarla de nuevo? Si la factura anterior existe, habrá dos.";
    }

    // The boxes after the question.
    std::vector<std::string> boxes() const {
        auto texts = prompts.texts();
        if (!texts.empty() && texts.front() == question)
            texts.erase(texts.begin());
        return texts;
    }
};

TEST_F(InvoiceTest, EachRefusalShowsItsBoxAndKeepsTheEditor) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 2);
    // An item without a title, priced.
    std::vector<Item> items = itemCatalog.items;
    items[static_cast<size_t>(findItem(ids[1]))].titulo = "";
    putCatalogue(items);

    struct Case {
        const char* name;
        std::vector<LineQuantity> rows;
        std::string listTitle;
        const char* box;
    };
    const Case cases[] = {
        {"no lines", {}, list.titulo, "No se puede realizar una factura vacía"},
        {"price 0 before an empty title",
         {{ids[0], 1}, {ids[1], 1}},
         "-- Seleccione --",
         "No se pueden facturar items sin precio"},
        {"empty title",
         {{ids[0], 1}, {ids[1], 1}},
         list.titulo,
         "No se pueden facturar items sin detalle"},
    };
    for (const Case& c : cases) {
        prompts.shown.clear();
        Cotizacion q;
        EXPECT_EQ(invoice(q, contents(c.rows, c.listTitle)), InvoiceOutcome::EditorStays) << c.name;
        EXPECT_EQ(boxes(), std::vector<std::string>{c.box}) << c.name;
        EXPECT_EQ(prompts.shown.back().owner, PromptOwner::None) << c.name;
        EXPECT_GT(q.id, 0) << c.name; // saved before the checks
        EXPECT_EQ(loadCotizacion(q.id).idfactura, 0) << c.name;
    }
    EXPECT_EQ(requestsWith("accion=facturar"), 0u);
}

TEST_F(InvoiceTest, NoMeansNothingAtAll) {
    Cotizacion q;
    const auto ids = pricedItems(priceLists[0], 1);
    EXPECT_EQ(invoice(q, contents({{ids[0], 1}}, priceLists[0].titulo), false),
              InvoiceOutcome::EditorStays);
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{question});
    EXPECT_EQ(prompts.shown[0].caption, "Confirmación");
    EXPECT_EQ(q.id, 0);
    EXPECT_TRUE(server->requests().empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM cotizacioneslocales"), 0);
}

TEST_F(InvoiceTest, AQuotationThatNeverReachedTheServiceCannotBeInvoiced) {
    stopService();
    Cotizacion q;
    const auto ids = pricedItems(priceLists[0], 1);
    EXPECT_EQ(invoice(q, contents({{ids[0], 1}}, priceLists[0].titulo)),
              InvoiceOutcome::EditorStays);
    EXPECT_EQ(boxes(),
              std::vector<std::string>{"Es necesario estar conectado para poder facturar"});
    EXPECT_LT(q.id, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM cotizacioneslocales"), 1);
}

// The answer to "facturar" is lost after the service issued the invoice: the quotation is
// asked for before anything is said, and the invoice is recorded and opened as if the answer
// had arrived. One invoice, never a second.
TEST_F(InvoiceTest, AnInvoiceWhoseAnswerWasLostIsFoundNotIssuedAgain) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    for (const char* mode : {"refuse", "notjson", "wrongshape", "truncate"}) {
        SCOPED_TRACE(mode);
        prompts.shown.clear();
        documents.opened.clear();
        server->clearRequests();
        fault("facturar", mode); // carried out, then the answer goes wrong
        Cotizacion q;
        EXPECT_EQ(invoice(q, contents({{ids[0], 1}}, list.titulo)), InvoiceOutcome::EditorCloses);
        EXPECT_EQ(boxes(), std::vector<std::string>{});
        EXPECT_EQ(requestsWith("accion=facturar"), 1u);
        EXPECT_EQ(requestsWith("accion=getcotizacionid"), 1u);
        const Cotizacion stored = loadCotizacion(q.id);
        EXPECT_GT(stored.idfactura, 0);
        EXPECT_FALSE(stored.snfactura.empty());
        EXPECT_FALSE(invoiceInDoubt(q.id));
        ASSERT_EQ(documents.opened.size(), 1u);
        EXPECT_TRUE(documents.opened[0].ends_with(stored.snfactura + ".pdf"));
        EXPECT_EQ(refreshed.back(), q.id);
    }
}

// Neither the invoice's answer nor the question after it arrive: the person is told that the
// outcome is unknown (the service may go on and issue it), never that it failed, and the
// quotation stays in doubt until the service can be asked.
TEST_F(InvoiceTest, FailedInvoiceRequestsTellWhyAndLeaveTheQuotationInDoubt) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 2);
    struct Case {
        const char* fault;
        const char* box; // nullptr: the outcome is unknown
        const char* appended;
    };
    const Case cases[] = {
        {"refuse", nullptr, "No se pudo conectar con el servidor, error de conexión.\r\n"},
        {"notjson", "Error de comunicación con el servidor", ""},
        {"wrongshape", nullptr, ""},
        {"never", nullptr, "No se pudo conectar con el servidor, error de conexión.\r\n"},
    };
    TransportLimits limits = transportLimits();
    limits.lowSpeedTimeSeconds = 1; // "never": the silent service is given up after a second
    setTransportLimits(limits);
    for (const Case& c : cases) {
        prompts.shown.clear();
        appended.clear();
        fault("facturar", c.fault);
        fault("getcotizacionid", "refuse");
        Cotizacion q;
        EXPECT_EQ(invoice(q, contents({{ids[0], 1}}, list.titulo)), InvoiceOutcome::EditorStays)
            << c.fault;
        EXPECT_EQ(boxes(), std::vector<std::string>{c.box ? c.box : outcomeUnknown(q.id)})
            << c.fault;
        EXPECT_EQ(prompts.shown.back().owner, PromptOwner::MainWindow) << c.fault;
        EXPECT_EQ(appended, c.appended) << c.fault;
        EXPECT_TRUE(logged("Facturando\n")) << c.fault;
        EXPECT_EQ(loadCotizacion(q.id).idfactura, 0) << c.fault;
        EXPECT_TRUE(documents.opened.empty()) << c.fault;
        EXPECT_TRUE(invoiceInDoubt(q.id)) << c.fault;
        // The worker asks until the request cannot be under way any more.
        const auto queued = urgentQueue.snapshot();
        EXPECT_EQ(std::count(queued.begin(), queued.end(), Tarea{CheckInvoiceInDoubt, q.id, {}, 0}),
                  1)
            << c.fault;
        urgentQueue.clear();

        // Asked again later (when the quotation is opened): the service issued it.
        server->setFault("getcotizacionid", std::nullopt);
        EXPECT_EQ(checkForLostInvoice(q, desk()), InvoiceCheck::Invoiced) << c.fault;
        EXPECT_GT(loadCotizacion(q.id).idfactura, 0) << c.fault;
        EXPECT_FALSE(invoiceInDoubt(q.id));
        EXPECT_EQ(documents.opened.size(), 1u) << c.fault;
        documents.opened.clear();
    }

    // The service shows no invoice long after the request: one may exist all the same, so the
    // doubt stays until the person chooses to invoice again.
    server->setFault("facturar", std::nullopt);
    Cotizacion never;
    saveQuotation(never, contents({{ids[0], 1}}, list.titulo), std::time(nullptr), desk());
    markInvoiceInDoubt(never.id, deskSeconds - 700, 600); // sent long ago
    EXPECT_EQ(checkForLostInvoice(never, desk()), InvoiceCheck::NotInvoiced);
    EXPECT_TRUE(invoiceInDoubt(never.id));

    // The service's own refusal, with its reason: a negative price passes the client's checks.
    server->setFault("facturar", std::nullopt);
    prompts.shown.clear();
    findTarifa(priceLists[0], ids[1])->precio = -5;
    Cotizacion q;
    EXPECT_EQ(invoice(q, contents({{ids[1], 1}}, list.titulo)), InvoiceOutcome::EditorStays);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_TRUE(
        boxes()[0].starts_with("No se ha podido generar la factura\nHay items con precio 0"))
        << boxes()[0];
}

TEST_F(InvoiceTest, AnInvoiceClosesTheEditorOpensItsPdfAndIsNeverFetchedTwice) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 2);
    Cotizacion q;
    EXPECT_EQ(invoice(q, contents({{ids[0], 2}, {ids[1], 1}}, list.titulo)),
              InvoiceOutcome::EditorCloses);
    EXPECT_EQ(boxes(), std::vector<std::string>{});
    ASSERT_GT(q.idfactura, 0);
    ASSERT_FALSE(q.snfactura.empty());
    const Cotizacion stored = loadCotizacion(q.id);
    EXPECT_EQ(stored.idfactura, q.idfactura);
    EXPECT_EQ(stored.snfactura, q.snfactura);
    // Its row in the list shows the invoice number at once.
    EXPECT_EQ(refreshed, (std::vector<int32_t>{q.id, q.id}));

    const std::string path = invoiceDocumentPath(q.snfactura);
    ASSERT_EQ(documents.opened.size(), 1u);
    EXPECT_EQ(documents.opened[0], std::filesystem::absolute(path).lexically_normal().string());
    EXPECT_TRUE(isPdf(path));
    EXPECT_EQ(requestsWith("accion=getfactura"), 1u);

    openInvoiceDocument(q.idfactura, q.snfactura, desk());
    EXPECT_EQ(requestsWith("accion=getfactura"), 1u); // the stored file, no request
    EXPECT_EQ(documents.opened.size(), 2u);
}

TEST_F(InvoiceTest, AnInvoicePdfThatCannotBeFetchedIsToldAndNothingIsStored) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    // An error page answered with 200 is not the invoice.
    for (const char* mode : {"notjson", "html500"}) {
        prompts.shown.clear();
        fault("getfactura", mode);
        Cotizacion q;
        EXPECT_EQ(invoice(q, contents({{ids[0], 1}}, list.titulo)), InvoiceOutcome::EditorCloses)
            << mode;
        EXPECT_EQ(boxes(), std::vector<std::string>{"No se ha podido descargar la factura"});
        EXPECT_EQ(prompts.shown.back().caption, "Notificación");
        EXPECT_EQ(prompts.shown.back().icon, PromptIcon::None);
        EXPECT_GT(loadCotizacion(q.id).idfactura, 0) << mode; // the invoice is recorded
        EXPECT_FALSE(std::filesystem::exists(invoiceDocumentPath(q.snfactura))) << mode;
        EXPECT_FALSE(std::filesystem::exists(invoiceDocumentPath(q.snfactura) + ".tmp"));
    }
    EXPECT_TRUE(documents.opened.empty());
}

TEST_F(InvoiceTest, AnInvoiceNumberThatIsNoPlainFileNameWritesNothing) {
    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir->path()))
        files += entry.is_regular_file() ? 1 : 0;
    const std::string numbers[] = {"../../evil",          "a/b", "..", ".", "", "a\\b",
                                   std::string("a\0b", 3)};
    for (const std::string& number : numbers) {
        prompts.shown.clear();
        openInvoiceDocument(1, number, desk());
        EXPECT_EQ(prompts.texts(), std::vector<std::string>{"No se ha podido descargar la factura"})
            << number;
    }
    size_t after = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir->path()))
        after += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(after, files);
    EXPECT_EQ(requestsWith("getfactura"), 0u);
    EXPECT_TRUE(documents.opened.empty());
}

TEST_F(InvoiceTest, OpeningADocumentTellsEachFailure) {
    const std::string path = (dir->path() / "doc.pdf").string();
    std::ofstream(path) << "%PDF-1.4";
    struct Case {
        OpenResult result;
        const char* box;
    };
    for (const Case c :
         {Case{OpenResult::Opened, nullptr}, Case{OpenResult::FolderMissing, "Ruta no encontrada"},
          Case{OpenResult::AccessDenied, "Acceso denegado"},
          Case{OpenResult::NoApplication, "No hay aplicación asociada a la extensión PDF"},
          Case{OpenResult::Unknown, "Error desconocido"}}) {
        prompts.shown.clear();
        documents.result = c.result;
        openDocumentFile("doc.pdf", desk()); // relative: made absolute
        EXPECT_EQ(documents.opened.back(), path);
        if (c.box) {
            ASSERT_EQ(prompts.shown.size(), 1u);
            EXPECT_EQ(prompts.shown[0].text, c.box);
            EXPECT_EQ(prompts.shown[0].caption, "Info");
        } else {
            EXPECT_TRUE(prompts.shown.empty());
        }
    }
    prompts.shown.clear();
    openDocumentFile("missing.pdf", desk());
    EXPECT_EQ(prompts.texts(), std::vector<std::string>{"Archivo no encontrado"});

    // The desktop's opener may take seconds: it is asked through the waiting helper, never
    // on the calling thread.
    std::vector<std::thread::id> askedOn;
    documents.onOpen = [&] { askedOn.push_back(std::this_thread::get_id()); };
    setBlockingRunner([](const std::function<void()>& work) { std::thread(work).join(); });
    openDocumentFile("doc.pdf", desk());
    setBlockingRunner(nullptr);
    ASSERT_EQ(askedOn.size(), 1u);
    EXPECT_NE(askedOn[0], std::this_thread::get_id());
}

// "Facturar" pressed again in the same editor after both the invoice's answer and the question
// after it were lost: the service is asked first and nothing is sent while it cannot say; once
// it can, an invoice it issued is shown, and one it does not show is asked for again only when
// the person, told that an invoice may exist, says so. The doubt is on record while the
// request is out.
TEST_F(InvoiceTest, ASecondFacturarAfterALostAnswerAsksBeforeSendingAgain) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    const auto c = contents({{ids[0], 1}}, list.titulo);
    for (const bool issued : {true, false}) {
        SCOPED_TRACE(issued ? "issued" : "not issued");
        prompts.shown.clear();
        server->clearRequests();
        server->setFault("facturar", Fault{"refuse", 0, !issued});
        fault("getcotizacionid", "refuse");
        Cotizacion q;
        std::vector<bool> inDoubtAtRequest; // save, "facturar", "getcotizacionid"
        setBlockingRunner([&](const std::function<void()>& work) {
            inDoubtAtRequest.push_back(q.id > 0 && invoiceInDoubt(q.id));
            work();
        });
        EXPECT_EQ(invoice(q, c), InvoiceOutcome::EditorStays);
        setBlockingRunner(nullptr);
        ASSERT_EQ(inDoubtAtRequest.size(), 3u);
        EXPECT_TRUE(inDoubtAtRequest[1]);
        EXPECT_TRUE(invoiceInDoubt(q.id));

        prompts.shown.clear();
        EXPECT_EQ(invoice(q, c), InvoiceOutcome::EditorStays);
        EXPECT_EQ(requestsWith("accion=facturar"), 1u);
        EXPECT_EQ(boxes(), std::vector<std::string>{
                               "No se pudo saber si la cotización ya fue facturada: el servidor "
                               "no responde. Intente de nuevo en unos minutos."});

        server->setFault("facturar", std::nullopt);
        server->setFault("getcotizacionid", std::nullopt);
        deskSeconds += transportLimits().totalTimeSeconds; // the first request is over
        if (!issued) {
            prompts.shown.clear();
            EXPECT_EQ(invoiceAnswering(q, c, {true, false}), InvoiceOutcome::EditorStays);
            EXPECT_EQ(boxes(), std::vector<std::string>{invoiceAgain(q.id)});
            EXPECT_EQ(requestsWith("accion=facturar"), 1u);
            EXPECT_TRUE(invoiceInDoubt(q.id));
        }
        EXPECT_EQ(invoiceAnswering(q, c, {true, true}), InvoiceOutcome::EditorCloses);
        EXPECT_EQ(requestsWith("accion=facturar"), issued ? 1u : 2u);
        EXPECT_GT(loadCotizacion(q.id).idfactura, 0);
        EXPECT_FALSE(invoiceInDoubt(q.id));
    }
}

// The record that keeps a lost answer from bringing a second invoice cannot be written (a full
// disk): no invoice is asked for, and the person is told.
TEST_F(InvoiceTest, AnInvoiceWhoseDoubtCannotBeRecordedIsNotAskedFor) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    ASSERT_TRUE(execStatement(mainDb(), "CREATE TRIGGER lleno BEFORE INSERT ON facturasdudosas "
                                        "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;"));
    Cotizacion q;
    EXPECT_EQ(invoice(q, contents({{ids[0], 1}}, list.titulo)), InvoiceOutcome::EditorStays);
    EXPECT_EQ(requestsWith("accion=facturar"), 0u);
    EXPECT_EQ(boxes(), std::vector<std::string>{
                           "No se pudo anotar el pedido de factura en este equipo: la factura no "
                           "se pidió. Revise el disco e intente de nuevo."});
    EXPECT_EQ(loadCotizacion(q.id).idfactura, 0);
}

// After a lost answer, the second "Facturar" finds the invoice: what is stored as invoiced is
// what the service invoiced, not the lines added in the editor since. An invoice that cannot
// be written here leaves the doubt, so that the service is asked again.
TEST_F(InvoiceTest, AFoundInvoiceStoresWhatTheServiceInvoiced) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 2);
    for (const bool writable : {true, false}) {
        SCOPED_TRACE(writable ? "written" : "not written");
        server->setFault("facturar", Fault{"refuse", 0, false}); // issued, the answer lost
        fault("getcotizacionid", "refuse");
        Cotizacion q;
        EXPECT_EQ(invoice(q, contents({{ids[0], 1}}, list.titulo)), InvoiceOutcome::EditorStays);
        ASSERT_TRUE(invoiceInDoubt(q.id));
        server->setFault("facturar", std::nullopt);
        server->setFault("getcotizacionid", std::nullopt);

        // A line added in the editor after the lost request, never saved.
        adjustQuantity(q, ids[1], 4);
        if (!writable) {
            ASSERT_TRUE(execStatement(mainDb(), "CREATE TRIGGER lleno BEFORE INSERT ON "
                                                "cotizaciones BEGIN SELECT RAISE(ABORT, 'disco "
                                                "lleno'); END;"));
        }
        EXPECT_EQ(invoice(q, contents({{ids[0], 1}, {ids[1], 4}}, list.titulo)),
                  InvoiceOutcome::EditorCloses);
        EXPECT_EQ(requestsWith("accion=facturar&id=" + std::to_string(q.id)), 1u);
        const Cotizacion stored = loadCotizacion(q.id);
        ASSERT_EQ(stored.items.size(), 1u);
        EXPECT_EQ(stored.items[0].iditem, ids[0]);
        EXPECT_EQ(stored.idfactura > 0, writable);
        EXPECT_EQ(invoiceInDoubt(q.id), !writable);
        ASSERT_EQ(q.items.size(), 1u); // the editor closes on what was invoiced
        EXPECT_GT(q.idfactura, 0);
        execStatement(mainDb(), "DROP TRIGGER IF EXISTS lleno");
    }
}

// "facturar" went out and its answer was lost; the service says at once that the quotation is
// not invoiced, but a slow service may still be working on that request. The doubt stays, and
// nothing is sent again, until the request's own time bound (the window's, here) has passed
// since it was sent and the person, told that an invoice may exist, says to invoice again.
TEST_F(InvoiceTest, TheInvoiceDoubtOutlivesASlowService) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    const auto c = contents({{ids[0], 1}}, list.titulo);
    const long windowLimit = 60; // the window's requests, shorter than the transport's own
    setBlockingRunner([&](const std::function<void()>& work) {
        const ScopedRequestTimeLimit limit(windowLimit);
        work();
    });
    server->setFault("facturar", Fault{"refuse", 0, true}); // not carried out, as yet
    Cotizacion q;
    EXPECT_EQ(invoice(q, c), InvoiceOutcome::EditorStays);
    EXPECT_EQ(requestsWith("accion=getcotizacionid"), 1u); // "not invoiced"
    EXPECT_TRUE(invoiceInDoubt(q.id));
    server->setFault("facturar", std::nullopt);

    const std::string stillRunning =
        "No se pudo saber si la cotización ya fue facturada: el pedido anterior puede estar "
        "todavía en curso en el servidor. Intente de nuevo en unos minutos.";
    const int64_t sentAt = deskSeconds;
    for (const int64_t later : {int64_t{1}, int64_t{windowLimit - 1}}) {
        deskSeconds = sentAt + later;
        prompts.shown.clear();
        EXPECT_EQ(invoice(q, c), InvoiceOutcome::EditorStays) << later;
        EXPECT_EQ(boxes(), std::vector<std::string>{stillRunning}) << later;
        EXPECT_EQ(requestsWith("accion=facturar"), 1u) << later;
        EXPECT_TRUE(invoiceInDoubt(q.id)) << later;
        // Opening it from the list asks the same.
        Cotizacion opened = loadCotizacion(q.id);
        EXPECT_EQ(checkForLostInvoice(opened, desk()), InvoiceCheck::MayStillBeRunning);
    }
    // Past the bound, the person is told an invoice may exist and chooses.
    deskSeconds = sentAt + windowLimit;
    prompts.shown.clear();
    EXPECT_EQ(invoiceAnswering(q, c, {true, true}), InvoiceOutcome::EditorCloses);
    EXPECT_EQ(boxes(), std::vector<std::string>{invoiceAgain(q.id)});
    setBlockingRunner(nullptr);
    EXPECT_EQ(requestsWith("accion=facturar"), 2u);
    EXPECT_GT(loadCotizacion(q.id).idfactura, 0);
    EXPECT_FALSE(invoiceInDoubt(q.id));
}

// Quotation Q, open here, is invoiced at another counter. "Facturar", and "Sí" to saving the
// work as a new quotation S: S is not invoiced without a question that names Q's invoice. "No"
// leaves S saved and not invoiced; "Sí" invoices S, never Q a second time.
TEST_F(InvoiceTest, AQuotationSavedInPlaceOfAnInvoicedOneIsInvoicedOnlyWhenThePersonSaysSo) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    for (const bool invoiceIt : {false, true}) {
        SCOPED_TRACE(invoiceIt ? "yes" : "no");
        Cotizacion created;
        ASSERT_TRUE(saveQuotation(created, contents({{ids[0], 1}}, list.titulo), std::time(nullptr),
                                  desk()));
        Cotizacion opened = created;
        Cotizacion working = created;
        const Json::Value theirs = demoStore->invoice(created.id); // the other counter
        const std::string theirNumber = readText(theirs, "snfactura");
        ASSERT_FALSE(theirNumber.empty());
        ASSERT_TRUE(fetchCotizacion(created.id));

        server->clearRequests();
        prompts.shown.clear();
        documents.opened.clear();
        EditorContents edited = contents({{ids[0], 2}}, list.titulo);
        edited.opened = &opened;
        const InvoiceOutcome outcome = invoiceAnswering(working, edited, {true, true, invoiceIt});
        const int32_t s = working.id;
        ASSERT_GT(s, 0);
        ASSERT_NE(s, created.id);
        const std::string q = std::to_string(created.id);
        EXPECT_EQ(boxes(),
                  (std::vector<std::string>{
                      "La cotización " + q +
                          " fue facturada después de que la abrió aquí.\n\n¿Guardar lo que hizo "
                          "como una cotización nueva?",
                      "La cotización " + q + " ya fue facturada (" + theirNumber +
                          ").\n\nLo que hizo se guardó como la cotización " + std::to_string(s) +
                          ". ¿Facturar también la cotización " + std::to_string(s) + "?"}));
        EXPECT_EQ(requestsWith("accion=facturar&id=" + q), 0u);
        EXPECT_EQ(requestsWith("accion=facturar&id=" + std::to_string(s)), invoiceIt ? 1u : 0u);
        const Cotizacion stored = loadCotizacion(s);
        EXPECT_EQ(stored.items[0].cant, 2);
        EXPECT_EQ(loadCotizacion(created.id).snfactura, theirNumber);
        if (invoiceIt) {
            EXPECT_EQ(outcome, InvoiceOutcome::EditorCloses);
            EXPECT_GT(stored.idfactura, 0);
            EXPECT_NE(stored.snfactura, theirNumber);
        } else {
            EXPECT_EQ(outcome, InvoiceOutcome::EditorStays);
            EXPECT_EQ(stored.idfactura, 0);
            EXPECT_FALSE(invoiceInDoubt(s));
            EXPECT_TRUE(documents.opened.empty());
        }
    }
}

// A gateway in front of the service gave up waiting and says so in JSON: that is no refusal by
// the service, which may have issued the invoice behind it. The doubt stays.
TEST_F(InvoiceTest, AGatewayThatGaveUpIsNoRefusal) {
    const TipoDeCobro& list = priceLists[0];
    const auto ids = pricedItems(list, 1);
    Cotizacion q;
    ASSERT_TRUE(saveQuotation(q, contents({{ids[0], 1}}, list.titulo), std::time(nullptr), desk()));
    ASSERT_GT(q.id, 0);
    for (const int status : {502, 504}) {
        SCOPED_TRACE(status);
        ScriptedServer gateway([&](const httplib::Request& req, httplib::Response& res) {
            const std::string action = req.get_param_value("accion");
            if (action == "sendCotizacion")
                res.set_content("{\"idcotizacion\":" + std::to_string(q.id) + "}",
                                "application/json");
            else if (action == "facturar") {
                res.status = status;
                res.set_content(R"({"error":"upstream request timeout"})", "application/json");
            } else
                misbehaviour::refuse(res);
        });
        Settings s = settings();
        const std::string service = s.serviceBaseUrl;
        s.serviceBaseUrl = gateway.baseUrl();
        setSettings(s);
        prompts.shown.clear();
        EXPECT_EQ(invoice(q, contents({{ids[0], 1}}, list.titulo)), InvoiceOutcome::EditorStays);
        dropThreadConnection();
        gateway.stop();
        s.serviceBaseUrl = service;
        setSettings(s);
        EXPECT_EQ(boxes(), std::vector<std::string>{outcomeUnknown(q.id)});
        EXPECT_TRUE(invoiceInDoubt(q.id));
        urgentQueue.clear();
        clearInvoiceInDoubt(q.id);
    }
}
