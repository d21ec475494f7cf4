#include "app/windowed_start_up.h"
#include "core/settings.h"
#include "core/task_queue.h"
#include "demo_server.h"
#include "gui/main_window.h"
#include "platform/recording_prompts.h"
#include "platform/secret_protection.h"
#include "store/account_store.h"
#include "support/qt_app.h"
#include "support/temp_dir.h"
#include "sync/http_transport.h"

TEST(WindowedStartUp, WarningThenTokenDialogThenTabsThenWorker) {
    TempWorkingDir dir;
    SodiumSecretProtection protection((dir.path() / "key").string());
    setSecretProtection(&protection);
    DemoStore serviceData((dir.path() / "service.db").string());
    serviceData.generate(DemoSizes{.items = 10, .priceLists = 1, .clients = 2, .quotations = 1});
    DemoServer service(serviceData, "token-de-prueba-123", 517);
    ASSERT_GT(service.start(0), 0);
    Settings s = defaultSettings();
    s.serviceBaseUrl = service.baseUrl();
    setSettings(s);
    uiQueue.clear();

    MainWindow window;
    std::vector<std::string> events;
    RecordingPrompts prompts;
    prompts.onMessage = [&](const RecordingPrompts::Shown& shown) {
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
            EXPECT_TRUE(
                window.logText().contains("Procesando...\nCheck Token...\n"));
            EXPECT_EQ(window.listPage(), nullptr);
            events.push_back("token dialog");
            return std::string("token-de-prueba-123");
        },
        [&] {
            EXPECT_NE(window.listPage(), nullptr);
            events.push_back("worker");
        });
    startUp(steps);

    EXPECT_EQ(events, (std::vector<std::string>{"box:Advertencia", "token dialog", "worker"}));
    EXPECT_EQ(readToken(), "token-de-prueba-123");
    EXPECT_EQ(readIddinamico(), 517);
    EXPECT_TRUE(window.logText().endsWith("Token Válido.\nProcesos Ok\n"));
    EXPECT_EQ(window.tabControl()->tabText(1), "Cotizaciones");
    EXPECT_EQ(window.pumpInterval(), 1000);

    setPrompts(nullptr);
    setSecretProtection(nullptr);
    setSettings(defaultSettings());
    uiQueue.clear();
    urgentQueue.clear();
    backgroundQueue.clear();
    dropThreadConnection(); // so that the service need not wait for its next request
}
