/*
 * Runs the windowed start-up against a demo service inside the test process, with a real main
 * window. The first test replaces the message box, the token dialog and the worker with callbacks
 * that record their order and check what the window shows at each point. The second starts a real
 * worker thread and pumps events until the downloaded data reaches the window. Both rely on
 * process-wide state (settings, prompts, secret protection, uiQueue), so the fixture must exist
 * before the window and outlive it.
 */
#include "app/windowed_start_up.h"
#include "core/settings.h"
#include "core/task_queue.h"
#include "demo_server.h"
#include "gui/main_window.h"
#include "gui/quotation_list_page.h"
#include "platform/recording_prompts.h"
#include "platform/secret_protection_sodium.h"
#include "store/account_store.h"
#include "store/catalog_store.h"
#include "store/client_store.h"
#include "support/catalogue.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "support/worker_state.h"
#include "sync/http_transport.h"
#include "sync/sleep.h"

#include <atomic>
#include <chrono>
#include <thread>

// An empty workspace, its token key, and a demo service of the given size the settings name;
// a fresh worker state, and all of it put back afterwards.
struct FreshWorkspace {
    explicit FreshWorkspace(DemoSizes sizes) {
        setSecretProtection(&protection);
        serviceData.generate(sizes);
        // Port 0 lets the system pick a free port, so the base URL can be read only after the
        // start.
        service.start(0);
        Settings s = defaultSettings();
        s.serviceBaseUrl = service.baseUrl();
        setSettings(s);
        resetWorkerState();
    }
    ~FreshWorkspace() {
        setPrompts(nullptr);
        setSecretProtection(nullptr);
        setSettings(defaultSettings());
        resetWorkerState();
        dropThreadConnection(); // so that the service need not wait for its next request
    }
    // Members are destroyed in reverse order: the service goes before the store it reads, and the
    // directory holding the key and the database goes last.
    TempWorkingDir dir;
    SodiumSecretProtection protection{(dir.path() / "key").string()};
    DemoStore serviceData{(dir.path() / "service.db").string()};
    DemoServer service{serviceData, "token-de-prueba-123", 517};
};

TEST(WindowedStartUp, WarningThenTokenDialogThenTabsThenWorker) {
    FreshWorkspace workspace(
        DemoSizes{.items = 10, .priceLists = 1, .clients = 2, .quotations = 1});
    ASSERT_GT(workspace.service.port(), 0);

    MainWindow window;
    std::vector<std::string> events;
    RecordingPrompts prompts;
    prompts.onMessage = [&](const RecordingPrompts::Shown& shown) {
        // While the box is up, both sweeping lines must still be waiting in the queue. A failed
        // ASSERT leaves only this callback, before the event is recorded, so the comparison of
        // events fails as well.
        const auto queued = uiQueue.snapshot();
        ASSERT_GE(queued.size(), 2u);
        EXPECT_TRUE(queued[0].text.ends_with("Barriendo la entrada\r\n"));
        EXPECT_TRUE(queued[1].text.ends_with("Barriendo el pasillo\r\n"));
        events.push_back("box:" + shown.caption);
    };
    setPrompts(&prompts);

    const auto steps = windowedStartUpSteps(
        window,
        [&] {
            // By now the queued lines have reached the window's log, but the tabs do not exist
            // yet; the worker callback below expects them.
            EXPECT_TRUE(window.logText().contains("Procesando...\nCheck Token...\n"));
            EXPECT_EQ(window.listPage(), nullptr);
            events.push_back("token dialog");
            return std::string("token-de-prueba-123");
        },
        [&] {
            EXPECT_NE(window.listPage(), nullptr);
            events.push_back("worker");
        });
    startUp(steps);

    // Comparing the whole list checks the order and also that no step ran twice.
    EXPECT_EQ(events, (std::vector<std::string>{"box:Advertencia", "token dialog", "worker"}));
    EXPECT_EQ(readToken(), "token-de-prueba-123");
    EXPECT_EQ(readIddinamico(), 517);
    EXPECT_TRUE(window.logText().endsWith("Token Válido.\nProcesos Ok\n"));
    EXPECT_EQ(window.tabControl()->tabText(1), "Cotizaciones");
    // The catalogue and the clients are read at the first tick, which comes at once.
    EXPECT_TRUE(window.startUpLoadPending());
    EXPECT_EQ(window.pumpInterval(), 1);
    EXPECT_TRUE(processEventsUntil([&] { return !window.startUpLoadPending(); }));
}

// The worker→window contract end to end: the real worker loop on its own thread fills the
// store from the demo service while the real window pumps uiQueue, until the window holds the
// merchant and says it is connected.
TEST(WindowedStartUp, TheWorkerOnItsThreadFillsTheWindowThroughTheQueue) {
    FreshWorkspace workspace(
        DemoSizes{.items = 40, .priceLists = 2, .clients = 6, .quotations = 3});
    ASSERT_GT(workspace.service.port(), 0);
    workspace.serviceData.queueNotification("FullUpdate", 0);
    // Whatever wait is asked for becomes 5 ms, so idle cycles do not slow the test down.
    setSleepFunction([](int) { std::this_thread::sleep_for(std::chrono::milliseconds(5)); });

    MainWindow window;
    RecordingPrompts prompts;
    setPrompts(&prompts);
    std::atomic<bool> stop{false};
    // Declared outside the callback that starts it, so the thread can be joined after startUp()
    // has returned.
    std::thread worker;
    startUp(windowedStartUpSteps(
        window, [] { return std::string("token-de-prueba-123"); },
        [&] {
            worker = std::thread([&] {
                int idle = 0;
                while (!stop)
                    runWorkerCycle(idle);
                // The fixture's destructor makes this call on the test's thread; the worker has to
                // make its own before it ends.
                dropThreadConnection();
            });
        }));

    // The counts are those of the DemoSizes above, with a price for each of the 40 items in both
    // lists.
    const auto holdsTheMerchant = [&] {
        return itemCatalog.items.size() == 40 && priceLists.size() == 2 &&
               priceLists[0].tarifas.size() == 40 && priceLists[1].tarifas.size() == 40 &&
               clientList.size() == 6 && window.statusText()->text() == "Conectado" &&
               window.listPage() && window.listPage()->quotationTable().rowCount == 3;
    };
    // The result is kept and checked after the join: leaving the test with the thread still
    // joinable would terminate the program.
    const bool filled = processEventsUntil(holdsTheMerchant, 30000);
    stop = true;
    worker.join();
    EXPECT_TRUE(filled) << itemCatalog.items.size() << " items, " << priceLists.size() << " lists, "
                        << clientList.size() << " clients, status "
                        << window.statusText()->text().toStdString();
    EXPECT_TRUE(window.logText().contains("Full update\n"));

    // The fixture does not reset these globals, so the test does it here, once the worker has
    // ended.
    setSleepFunction(nullptr);
    putCatalogue({});
    priceLists.clear();
    clientList.clear();
}
