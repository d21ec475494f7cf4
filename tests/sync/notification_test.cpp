#include "store/catalog_store.h"
#include "store/client_store.h"
#include "store/config_store.h"
#include "store/inbox_store.h"
#include "store/quotation_store.h"
#include "support/demo_fixture.h"
#include "sync/entity_refresh.h"
#include "sync/streamed_answer.h"

#include <atomic>
#include <fstream>
#include <map>
#include <thread>

namespace fs = std::filesystem;

class NotificationTest : public DemoServiceTest {
  protected:
    int64_t priceListCount() { return count("SELECT count(*) FROM tiposdecobro"); }

    // A first "FullUpdate" stored; then the service changes every item and a price list, so
    // that a later update that stored anything would show.
    void storeTheCatalogueThenChangeItOnTheService() {
        insertNotificacion(1, 0, "FullUpdate", 0, "0");
        ASSERT_EQ(processNextNotification(), 1);
        demoStore->changeItems(1, 60);
        ASSERT_TRUE(demoStore->changeListPrices(readTiposDeCobro()[0].id, 10));
    }
    static std::vector<std::string> storedItems() {
        return rows("SELECT * FROM items ORDER BY id");
    }
    static std::vector<std::string> storedPrices() {
        return rows("SELECT * FROM tarifas ORDER BY iditem, idtipodecobro");
    }

    // Answer files left anywhere in the workspace.
    size_t answerFiles() const {
        return static_cast<size_t>(std::count_if(
            fs::recursive_directory_iterator(dir->path()), fs::recursive_directory_iterator(),
            [](const fs::directory_entry& e) { return e.path().string().ends_with(".json.tmp"); }));
    }
};

TEST_F(NotificationTest, FullUpdateFillsTheStoreAndQueuesTheReloads) {
    insertNotificacion(1, 0, "FullUpdate", 0, "0");
    EXPECT_EQ(processNextNotification(), 1);

    EXPECT_EQ(readOldestNotificacion().id, 0);
    EXPECT_EQ(loadNumberFormat().divisa, "$");
    EXPECT_EQ(loadClientes().size(), 5u);
    EXPECT_EQ(loadItems().size(), 60u);
    EXPECT_EQ(priceListCount(), 2);
    EXPECT_EQ(count("SELECT count(*) FROM tarifas"), 120);
    const auto quotations = listCotizaciones();
    ASSERT_EQ(quotations.size(), 4u);
    EXPECT_EQ(quotations[0].incompleta, 1);
    EXPECT_TRUE(loadCotizacion(quotations[0].id).items.empty());

    const auto texts = loggedTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), " ok\r\n"), 5);
    EXPECT_EQ(texts.front(), "FullUpdate\r\n");
    EXPECT_TRUE(logged("Cliente 4\r\n"));
    const std::vector<Tarea> expected = {{ReloadNumberFormat, 0, ""},
                                         {ReloadClientes, 0, ""},
                                         {ReloadCotizacionList, 0, ""},
                                         {ReloadItems, 0, ""},
                                         {ReloadTarifas, 0, ""}};
    EXPECT_EQ(uiTasksOtherThanLog(), expected);
    EXPECT_TRUE(sleeps.empty());

    // Asked ahead or not, each answer once, and none left on disk.
    for (const auto& [action, times] : std::map<std::string, size_t>{{"getconfig", 1},
                                                                     {"getclientes", 1},
                                                                     {"getcotizaciones", 1},
                                                                     {"getall", 1},
                                                                     {"gettipocobro&", 1},
                                                                     {"gettipocobroid", 2}})
        EXPECT_EQ(requestsWith("accion=" + action), times) << action;
    EXPECT_EQ(answerFiles(), 0u);
}

// The window reads through a connection of its own: a reload it is asked for must find what
// the worker stored, not the state before the worker's transaction.
TEST_F(NotificationTest, AFullUpdatesReloadsReachTheWindowOnlyOnceCommitted) {
    insertNotificacion(1, 0, "FullUpdate", 0, "0");
    std::atomic<bool> done{false};
    std::thread worker([&] {
        processNextNotification();
        done = true;
    });
    std::map<int32_t, size_t> seenAt; // reload kind -> rows this thread saw then
    size_t next = 0;
    while (!done || next < uiQueue.size()) {
        const auto tasks = uiQueue.snapshot();
        for (; next < tasks.size(); ++next) {
            if (tasks[next].kind == ReloadItems)
                seenAt[ReloadItems] = loadItems().size();
            if (tasks[next].kind == ReloadCotizacionList)
                seenAt[ReloadCotizacionList] = listCotizaciones().size();
        }
        std::this_thread::yield();
    }
    worker.join();
    EXPECT_EQ(seenAt, (std::map<int32_t, size_t>{{ReloadItems, 60}, {ReloadCotizacionList, 4}}));
}

TEST_F(NotificationTest, UpdateItemStoresItAndQueuesItsPictureOnce) {
    pushTaskUnique(backgroundQueue, DownloadItemImage, 7);
    demoStore->changeItem(7, std::string("Tornillo nuevo"), std::nullopt, 2, 99.5);
    insertNotificacion(10, 0, "updateItem", 7, "7");

    EXPECT_EQ(processNextNotification(), 1);

    const auto items = loadItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].titulo, "Tornillo nuevo");
    EXPECT_EQ(count("SELECT precio FROM tarifas WHERE iditem=7 AND idtipodecobro=2"), 99);
    EXPECT_EQ(backgroundQueue.snapshot(), (std::vector<Tarea>{{DownloadItemImage, 7, ""}}));
    EXPECT_EQ(uiTasksOtherThanLog(),
              (std::vector<Tarea>{{ReloadItemsAndTarifas, 7, ""}, {ReloadItems, 0, ""}}));
    EXPECT_EQ(readOldestNotificacion().id, 0);
    EXPECT_EQ(requestsWith("accion=getItemId&id=7&"), 1u);
}

// An item is stored under its own id and its prices under the id asked for: an answer for
// another item would give it this one's prices, so it is refused and stores nothing.
TEST_F(NotificationTest, AnAnswerForAnotherItemIsRefused) {
    const auto answer = [](int32_t id) {
        return HttpResponse{false,
                            "{\"item\":{\"id\":" + std::to_string(id) +
                                ",\"codigo\":\"X-1\",\"titulo\":\"Otro\"},\"precios\":[{"
                                "\"idtc\":1,\"precio\":5}]}" +
                                std::string(1, '\0'),
                            200};
    };
    const FetchResult wrong = storeItemAnswer(7, answer(8));
    EXPECT_EQ(wrong.outcome, FetchResult::Outcome::Refused);
    EXPECT_EQ(wrong.reason, "Respuesta de \"getItemId\" rechazada: trae el item 8 en lugar del 7");
    EXPECT_EQ(count("SELECT count(*) FROM items"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM tarifas"), 0);
    EXPECT_TRUE(backgroundQueue.snapshot().empty());

    EXPECT_TRUE(storeItemAnswer(7, answer(7)));
    EXPECT_EQ(count("SELECT count(*) FROM items WHERE id=7"), 1);
    EXPECT_EQ(count("SELECT count(*) FROM tarifas WHERE iditem=7 AND idtipodecobro=1"), 1);
}

// An item deleted at the service after its change was announced: the service says it has
// none, the row is done and the "delItem" behind it removes the item here. An answer that
// merely lacks the item is still refused.
TEST_F(NotificationTest, AChangeOfAnItemDeletedSinceIsDoneWithoutStoringAnything) {
    ASSERT_TRUE(fetchItem(7));
    ASSERT_TRUE(demoStore->deleteItem(7));
    insertNotificacion(10, 0, "updateItem", 7, "7");
    insertNotificacion(11, 0, "delItem", 7, "7");
    for (int turn = 0; turn < 3 && readOldestNotificacion().id != 0; ++turn)
        EXPECT_EQ(processNextNotification(), 1);
    EXPECT_TRUE(logged("El item 7 ya no existe en el servicio.\r\n"));
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(count("SELECT count(*) FROM items WHERE id=7"), 0);
    EXPECT_EQ(readOldestNotificacion().id, 0);

    const HttpResponse noItem{false, std::string("{\"precios\":[]}") + '\0', 200};
    EXPECT_EQ(storeItemAnswer(8, noItem).outcome, FetchResult::Outcome::Refused);
}

TEST_F(NotificationTest, AFailedFetchKeepsTheRowFirstAndWaitsAMinute) {
    insertNotificacion(10, 0, "updateItem", 7, "7");
    insertNotificacion(11, 0, "updateConfig", 0, "0");
    fault("getItemId", "refuse");

    EXPECT_EQ(processNextNotification(), 1);

    EXPECT_EQ(readOldestNotificacion().id, 10);
    EXPECT_EQ(sleeps, (std::vector<int>{60}));
    EXPECT_EQ(loggedTexts(), (std::vector<std::string>{
                                 "updateItem\r\n", "Actualizando Item 7\r\n", "ERROR de conexión",
                                 "Ha ocurrido un error. En 1 minuto se volverá a intentar.\r\n"}));
}

// An answer that cannot be used is no answer: the announced change is asked for again, and
// arrives with the next good answer.
TEST_F(NotificationTest, AnUnusableAnswerKeepsTheAnnouncedChange) {
    for (const char* mode : {"notjson", "html500", "wrongshape"}) {
        SCOPED_TRACE(mode);
        const std::string title = std::string("Tornillo ") + mode;
        demoStore->changeItem(7, title, std::nullopt, 2, 99.5);
        insertNotificacion(10, 0, "updateItem", 7, "7");
        fault("getItemId", mode);
        uiQueue.clear();

        EXPECT_EQ(processNextNotification(), 1);
        EXPECT_EQ(readOldestNotificacion().id, 10);
        EXPECT_TRUE(logged("Ha ocurrido un error. En 1 minuto se volverá a intentar.\r\n"));
        const auto texts = loggedTexts();
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
            return t.rfind("Respuesta de \"getItemId\" rechazada: ", 0) == 0;
        }));

        server->setFault("getItemId", std::nullopt);
        EXPECT_EQ(processNextNotification(), 0); // waits aside for its minute
        fakeSeconds += RefusedTries::pauseSeconds;
        EXPECT_EQ(processNextNotification(), 1);
        EXPECT_EQ(readOldestNotificacion().id, 0);
        const auto items = loadItems();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].titulo, title);
    }
}

// A refused answer sets its notification aside with its own pause and tries: the ones behind
// it go on at once. Ten refusals give it up. No answer at all still pauses the whole inbox.
TEST_F(NotificationTest, ARefusedNotificationWaitsAsideWhileTheOthersGoOn) {
    insertNotificacion(10, 0, "updateItem", 7, "7");
    for (int i = 11; i < 20; ++i)
        insertNotificacion(i, 0, "updateCliente", 2, "2");
    fault("getItemId", "notjson");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(processNextNotification(), 1);
    EXPECT_EQ(readOldestNotificacion().id, 10); // only the refused one is left
    EXPECT_TRUE(sleeps.empty());                // and nobody waited for it
    EXPECT_EQ(processNextNotification(), 0);    // not yet due

    for (int tries = 2; tries < RefusedTries::giveUpAfter; ++tries) {
        fakeSeconds += RefusedTries::pauseSeconds;
        EXPECT_EQ(processNextNotification(), 1);
        EXPECT_EQ(processNextNotification(), 0);
    }
    EXPECT_EQ(readOldestNotificacion().id, 10);
    fakeSeconds += RefusedTries::pauseSeconds;
    processNextNotification(); // the tenth
    EXPECT_EQ(readOldestNotificacion().id, 0);
    EXPECT_TRUE(sleeps.empty());
    EXPECT_TRUE(logged("Se abandona la notificación updateItem 7 tras 10 intentos fallidos: "
                       "Respuesta de \"getItemId\" rechazada: no es JSON (¿una página de "
                       "error?)\r\n"));

    // An unreachable service is waited for without limit: nothing is dropped offline, and the
    // whole inbox waits, since every request would fail alike.
    insertNotificacion(20, 0, "updateItem", 8, "8");
    insertNotificacion(21, 0, "updateCliente", 3, "3");
    server->setFault("getItemId", std::nullopt);
    fault("*", "refuse");
    for (int i = 0; i < 2 * RefusedTries::giveUpAfter; ++i)
        processNextNotification();
    EXPECT_EQ(readOldestNotificacion().id, 20);
    EXPECT_EQ(sleeps, std::vector<int>(2 * RefusedTries::giveUpAfter, 60));
}

// A price that could not be written is a failure: the notification stays for another try.
TEST_F(NotificationTest, AFailedPriceWriteKeepsTheNotification) {
    insertNotificacion(1, 0, "FullUpdate", 0, "0");
    ASSERT_EQ(processNextNotification(), 1);
    ASSERT_TRUE(execStatement(mainDb(), "CREATE TRIGGER lleno BEFORE INSERT ON tarifas "
                                        "BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;"));
    insertNotificacion(2, 0, "updateTarifas", 0, "");
    uiQueue.clear();

    EXPECT_EQ(processNextNotification(), 1);
    EXPECT_EQ(readOldestNotificacion().id, 2);
    EXPECT_TRUE(uiTasksOtherThanLog().empty());
    EXPECT_FALSE(fetchTarifas());

    ASSERT_TRUE(execStatement(mainDb(), "DROP TRIGGER lleno"));
    fakeSeconds += RefusedTries::pauseSeconds;
    EXPECT_EQ(processNextNotification(), 1);
    EXPECT_EQ(readOldestNotificacion().id, 0);
}

TEST_F(NotificationTest, AMarketplaceBurstMakesOneSound) {
    insertNotificacion(1, 0, "ml-nuevaventa", 0, "");
    insertNotificacion(2, 0, "ml-nuevaventa", 0, "");
    insertNotificacion(3, 0, "updateItem", 7, "7");

    EXPECT_EQ(processNextNotification(), 1);
    EXPECT_EQ(sounds.played, (std::vector<std::string>{"./quiltra-data/sonidos/ml-venta.wav"}));
    EXPECT_EQ(readOldestNotificacion().id, 3);
}

TEST_F(NotificationTest, UpdateTarifasCollapsesItsBurstOnlyAfterSuccess) {
    insertNotificacion(1, 0, "updateTarifas", 0, "");
    insertNotificacion(2, 0, "updateTarifas", 0, "");
    fault("gettipocobro", "refuse");
    EXPECT_EQ(processNextNotification(), 1);
    EXPECT_EQ(readOldestNotificacion().id, 1);

    server->setFault("gettipocobro", std::nullopt);
    uiQueue.clear();
    EXPECT_EQ(processNextNotification(), 1);
    EXPECT_EQ(readOldestNotificacion().id, 0);
    EXPECT_EQ(
        uiTasksOtherThanLog(),
        (std::vector<Tarea>{{ConnectionState, Connected, ""}, // the first success after the failure
                            {ReloadTarifas, 0, ""},
                            {ReloadTarifas, 0, ""}}));
    EXPECT_EQ(requestsWith("accion=gettipocobroid"), 2u); // each list once, downloaded ahead
}

TEST_F(NotificationTest, DelItemRemovesItemAndPictureButKeepsPrices) {
    ASSERT_TRUE(fetchItem(9));
    fs::create_directories("quiltra-data/img");
    std::ofstream("quiltra-data/img/9-40-40.bmp") << "x";
    insertNotificacion(5, 0, "delItem", 9, "9");
    uiQueue.clear();

    EXPECT_EQ(processNextNotification(), 1);

    EXPECT_FALSE(fs::exists("quiltra-data/img/9-40-40.bmp"));
    EXPECT_TRUE(loadItems().empty());
    EXPECT_EQ(count("SELECT count(*) FROM tarifas WHERE iditem=9"), 2);
    EXPECT_TRUE(logged("Borrando Item 9\n"));
    EXPECT_EQ(uiTasksOtherThanLog(),
              (std::vector<Tarea>{{ReloadItemsAndTarifas, 9, ""}, {ReloadItems, 0, ""}}));
}

TEST_F(NotificationTest, UnknownNamesAreLoggedAndDiscarded) {
    insertNotificacion(5, 0, "algoNuevo", 0, "");
    EXPECT_EQ(processNextNotification(), 1);
    EXPECT_EQ(readOldestNotificacion().id, 0);
    EXPECT_EQ(loggedTexts(),
              (std::vector<std::string>{"algoNuevo\r\n", "Se ha recibido una notificación "
                                                         "desconocida, puede ser necesario "
                                                         "actualizar el programa\r\n"}));
    EXPECT_EQ(processNextNotification(), 0);
    EXPECT_TRUE(inboxIdle);
}

TEST_F(NotificationTest, ClientAndQuotationRefreshes) {
    demoStore->changeClient(3, std::string("Nuevo Nombre"), std::nullopt);
    EXPECT_TRUE(fetchCliente(3));
    EXPECT_EQ(loadClientes()[0].nombre, "Nuevo Nombre");
    // The service has no such client: nothing stored, and asked for again later.
    const FetchResult missing = fetchCliente(999);
    EXPECT_EQ(missing.outcome, FetchResult::Outcome::Refused);
    EXPECT_TRUE(logged(missing.reason + "\r\n"));
    EXPECT_EQ(loadClientes().size(), 1u);

    EXPECT_TRUE(fetchCotizacion(2));
    const Cotizacion q = loadCotizacion(2);
    EXPECT_EQ(q.incompleta, 0);
    EXPECT_FALSE(q.items.empty());
    EXPECT_TRUE(logged("Fin Descargar Cotización 2\r\n"));
}

// Whatever the service answers, no thread stops, no notification is lost and no price list
// disappears.
TEST_F(NotificationTest, EveryFaultModeIsSurvived) {
    insertNotificacion(1, 0, "FullUpdate", 0, "0");
    ASSERT_EQ(processNextNotification(), 1);
    ASSERT_EQ(priceListCount(), 2);
    const size_t items = loadItems().size();

    for (const char* mode :
         {"refuse", "html500", "notjson", "wrongshape", "strings", "truncate", "nested"}) {
        SCOPED_TRACE(mode);
        fault("*", mode);
        insertNotificacion(2, 0, "FullUpdate", 0, "0");
        insertNotificacion(3, 0, "updateTarifas", 0, "");
        insertNotificacion(4, 0, "updateItem", 7, "7");
        insertNotificacion(5, 0, "updateCliente", 2, "2");
        for (int i = 0; i < 6; ++i)
            processNextNotification();
        pollNotifications();

        EXPECT_EQ(priceListCount(), 2);
        EXPECT_EQ(loadItems().size(), items);
        EXPECT_EQ(count("SELECT count(*) FROM items WHERE id=0") +
                      count("SELECT count(*) FROM clientes WHERE id=0") +
                      count("SELECT count(*) FROM tarifas WHERE iditem=0 OR idtipodecobro=0"),
                  0);
        server->setFault("*", std::nullopt);
        while (processNextNotification() != 0) {
        }
    }
}

// A "FullUpdate" whose catalogue or price lists come broken: the store keeps what it had of
// them, the notification stays, and no answer is left on disk.
TEST_F(NotificationTest, AFullUpdateWhoseLargeAnswersComeBrokenKeepsWhatItHad) {
    ASSERT_NO_FATAL_FAILURE(storeTheCatalogueThenChangeItOnTheService());
    const auto items = storedItems();
    const auto prices = storedPrices();
    int32_t id = 1;
    for (const char* action : {"getall", "gettipocobroid"})
        for (const char* mode : {"truncate", "refuse", "html500"}) {
            SCOPED_TRACE(std::string(action) + " " + mode);
            fault(action, mode);
            insertNotificacion(++id, 0, "FullUpdate", 0, "0");
            fakeSeconds += RefusedTries::pauseSeconds;
            EXPECT_EQ(processNextNotification(), 1);
            EXPECT_EQ(readOldestNotificacion().id, id);
            if (action == std::string("getall")) {
                EXPECT_EQ(storedItems(), items);
            }
            EXPECT_EQ(storedPrices(), prices);
            EXPECT_EQ(answerFiles(), 0u);
            server->setFault(action, std::nullopt);
            deleteNotificacion(id);
        }
}

// The disk refuses the catalogue's file, which another thread downloads: the update waits for
// room, as when the worker wrote the file itself, and the notification stays.
TEST_F(NotificationTest, ACatalogueFileTheDiskRefusesKeepsTheFullUpdateForWhenThereIsRoom) {
    const fs::path folder = fs::path(answerFilePath("x")).parent_path();
    fs::create_directory(folder / "respuesta-adelantada-1.json.tmp"); // cannot be opened to write
    insertNotificacion(1, 0, "FullUpdate", 0, "0");
    EXPECT_EQ(processNextNotification(), 1);
    EXPECT_EQ(readOldestNotificacion().id, 1);
    EXPECT_EQ(loadItems().size(), 0u);
    const auto tasks = uiTasksOtherThanLog();
    EXPECT_TRUE(std::any_of(tasks.begin(), tasks.end(), [](const Tarea& t) {
        return t.kind == DiskState && t.id != DiskWrites;
    }));

    fs::remove(folder / "respuesta-adelantada-1.json.tmp");
    fakeSeconds += RefusedTries::pauseSeconds;
    EXPECT_EQ(processNextNotification(), 1);
    EXPECT_EQ(readOldestNotificacion().id, 0);
    EXPECT_EQ(loadItems().size(), 60u);
}

// A "FullUpdate" whose writing fails halfway, in the items or in a price list: the store keeps
// the catalogue it had, whole, and the window is told of no reload.
TEST_F(NotificationTest, AFullUpdateThatFailsHalfwayKeepsTheCatalogueItHad) {
    ASSERT_NO_FATAL_FAILURE(storeTheCatalogueThenChangeItOnTheService());
    const auto items = storedItems();
    const auto prices = storedPrices();
    int32_t id = 1;
    for (const char* table : {"items", "tarifas"}) {
        SCOPED_TRACE(table);
        const std::string trigger = std::string("CREATE TRIGGER lleno BEFORE INSERT ON ") + table +
                                    " WHEN NEW." +
                                    (table == std::string("items") ? "id" : "iditem") +
                                    " > 30 BEGIN SELECT RAISE(ABORT, 'disco lleno'); END;";
        ASSERT_TRUE(execStatement(mainDb(), trigger.c_str()));
        insertNotificacion(++id, 0, "FullUpdate", 0, "0");
        fakeSeconds += RefusedTries::pauseSeconds; // the last refusal's pause is over
        uiQueue.clear();
        EXPECT_EQ(processNextNotification(), 1);
        EXPECT_EQ(readOldestNotificacion().id, id); // kept, to be tried again
        // The items come before the prices: failing, they stop the update before them.
        const bool inItems = table == std::string("items");
        if (inItems) {
            EXPECT_EQ(storedItems(), items);
        }
        EXPECT_EQ(storedPrices(), prices);
        for (const Tarea& task : uiTasksOtherThanLog())
            EXPECT_TRUE(task.kind != ReloadTarifas && (!inItems || task.kind != ReloadItems))
                << task.kind;
        ASSERT_TRUE(execStatement(mainDb(), "DROP TRIGGER lleno"));
        deleteNotificacion(id);
    }
}
