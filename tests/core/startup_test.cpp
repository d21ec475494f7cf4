/*
 * Calls startUp with steps that mostly just record their names, then compares the recorded
 * sequence with the expected one. Message boxes are added to the same list through
 * RecordingPrompts, so their place among the steps is checked too. The registered prompts, the
 * task queues and the disk state outlive a test, so each test puts back what it used at its end.
 */
#include "core/disk_health.h"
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
    // The name is captured by value because the argument is gone when the step runs; order is
    // captured by reference so that all steps append to one list.
    auto step = [&](std::string name) { return [&order, name] { order.push_back(name); }; };

    RecordingPrompts prompts;
    prompts.onMessage = [&](const RecordingPrompts::Shown& shown) {
        // The two sweeping lines are queued before the warning, and the workspace exists.
        const auto queued = uiQueue.snapshot();
        // A failed ASSERT returns from this lambda only: the indexing below is skipped and the box
        // is not recorded, while startUp carries on and the comparison of the order fails as well.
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
    // The prompts object is local, so it is unregistered before it goes out of scope; what it
    // recorded can still be read below.
    setPrompts(nullptr);

    const std::vector<std::string> expected = {
        "openDatabases", "loadNumberFormat", "createBoldFont",        "box:Advertencia",
        "loadItems",     "loadClientes",     "log:Procesando...\r\n", "promptForToken",
        "buildMainUi",   "startWorker",      "log:Procesos Ok\r\n",   "startUiTimer",
    };
    EXPECT_EQ(order, expected);
    ASSERT_EQ(prompts.shown.size(), 1u);
    // The sentence is 25 characters long, so only the start of the warning is compared and the
    // text after it is free to change.
    EXPECT_EQ(prompts.shown[0].text.substr(0, 25), "Este Programa es como es.");
    // The fresh directory had no sounds folder, so creating the workspace leaves exactly this one
    // task in the urgent queue.
    EXPECT_EQ(urgentQueue.snapshot(), (std::vector<Tarea>{{DownloadSounds, 0, ""}}));
    uiQueue.clear();
    urgentQueue.clear();
}

// A disk that refuses the databases at start (full, or failing) ends nothing: start-up says why
// in a box, opens them again each time it is dismissed, and goes on once they open whole.
TEST(StartUp, ADiskThatRefusesTheDatabasesIsWaitedFor) {
    struct Case {
        DiskStateValue trouble;
        const char* cause;
        const char* caption;
    };
    // Both kinds of trouble must follow the same path and differ only in the caption of the box
    // and the cause that is logged.
    for (const Case& c : {Case{DiskFull, "database or disk is full", diskFullAtStartCaption},
                          Case{DiskFailing, "disk I/O error", diskFailingAtStartCaption}}) {
        SCOPED_TRACE(c.caption);
        TempWorkingDir dir;
        resetDiskHealth();
        uiQueue.clear();
        std::vector<std::string> order;
        RecordingPrompts prompts;
        prompts.onMessage = [&](const RecordingPrompts::Shown& shown) {
            order.push_back("box:" + shown.caption);
        };
        setPrompts(&prompts);
        int opened = 0;
        // Only three steps are set here. startUp has to get through with the others empty, and the
        // expected order names just these three and the boxes.
        StartUpSteps steps;
        steps.openDatabases = [&] {
            order.push_back("openDatabases");
            // The counter goes 1, 2, 3: the first two openings are refused and each brings a box,
            // and the third reports a successful write, which lets start-up go on to
            // loadNumberFormat.
            if (++opened < 3)
                noteDiskRefused(c.trouble, "db.db", c.cause);
            else
                noteDiskWritten("db.db");
        };
        steps.loadNumberFormat = [&] { order.push_back("loadNumberFormat"); };
        steps.startWorker = [&] { order.push_back("startWorker"); };

        startUp(steps);
        setPrompts(nullptr);

        const std::string box = std::string("box:") + c.caption;
        EXPECT_EQ(order, (std::vector<std::string>{"openDatabases", box, "openDatabases", box,
                                                   "openDatabases", "loadNumberFormat",
                                                   "box:Advertencia", "startWorker"}));
        // The box is checked by its caption alone, so the cause is looked for in the queued log
        // lines; one line containing it is enough.
        bool toldWhy = false;
        for (const Tarea& task : uiQueue.snapshot())
            toldWhy =
                toldWhy || (task.kind == LogLine && task.text.find(c.cause) != std::string::npos);
        EXPECT_TRUE(toldWhy);
        EXPECT_EQ(diskState(), DiskWrites);
        resetDiskHealth();
        uiQueue.clear();
        urgentQueue.clear();
    }
}
