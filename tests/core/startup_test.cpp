#include "core/startup.h"
#include "core/task_queue.h"
#include "platform/recording_prompts.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(StartUp, StepsRunInTheirFixedOrder) {
    TempWorkingDir dir;
    uiQueue.clear();
    urgentQueue.clear();
    std::vector<std::string> order;
    auto step = [&](std::string name) { return [&order, name] { order.push_back(name); }; };

    RecordingPrompts prompts;
    prompts.onMessage = [&](const RecordingPrompts::Shown& shown) {
        // The two sweeping lines are queued before the warning, and the workspace exists.
        const auto queued = uiQueue.snapshot();
        ASSERT_EQ(queued.size(), 2u);
        EXPECT_TRUE(queued[0].text.ends_with("Barriendo la entrada\r\n"));
        EXPECT_TRUE(queued[1].text.ends_with("Barriendo el pasillo\r\n"));
        EXPECT_TRUE(fs::is_directory("quiltra-data/img"));
        order.push_back("box:" + shown.caption);
    };
    setPrompts(&prompts);

    StartUpSteps steps;
    steps.openDatabases = step("openDatabases");
    steps.loadNumberFormat = step("loadNumberFormat");
    steps.createBoldFont = step("createBoldFont");
    steps.loadItems = step("loadItems");
    steps.loadClientes = step("loadClientes");
    steps.appendLogText = [&](std::string_view text) {
        order.push_back("log:" + std::string(text));
    };
    steps.promptForToken = step("promptForToken");
    steps.buildMainUi = step("buildMainUi");
    steps.startWorker = step("startWorker");
    steps.startUiTimer = step("startUiTimer");

    startUp(steps);
    setPrompts(nullptr);

    const std::vector<std::string> expected = {
        "openDatabases", "loadNumberFormat", "createBoldFont",        "box:Advertencia",
        "loadItems",     "loadClientes",     "log:Procesando...\r\n", "promptForToken",
        "buildMainUi",   "startWorker",      "log:Procesos Ok\r\n",   "startUiTimer",
    };
    EXPECT_EQ(order, expected);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text.substr(0, 25), "Este Programa es como es.");
    EXPECT_EQ(urgentQueue.snapshot(), (std::vector<Tarea>{{DownloadSounds, 0, ""}}));
    uiQueue.clear();
    urgentQueue.clear();
}
