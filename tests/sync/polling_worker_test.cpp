#include "store/catalog_store.h"
#include "store/inbox_store.h"
#include "store/quotation_store.h"
#include "support/demo_fixture.h"
#include "sync/quotation_upload.h"

#include <fstream>

namespace fs = std::filesystem;

class PollingTest : public DemoServiceTest {
  protected:
    void SetUp() override {
        DemoServiceTest::SetUp();
        // The demo starts with a FullUpdate waiting; these tests queue their own.
        for (const auto& n : demoStore->pendingNotifications())
            demoStore->deleteNotification(n["id"].asInt64());
    }
};

// One at a time, each notification is acknowledged as it is stored. With several in flight,
// an item change is acknowledged once the item is stored: until then the service sends it
// again with every poll, and the poll passes over it rather than storing it twice.
TEST_F(PollingTest, NotificationsAreStoredAcknowledgedAndCountedDown) {
    for (const int inFlight : {1, 6}) {
        SCOPED_TRACE(inFlight);
        Settings s = settings();
        s.transfersInFlight = inFlight;
        setSettings(s);
        uiQueue.clear();
        server->clearRequests();
        demoStore->queueNotification("updateItem", 12);
        demoStore->queueNotification("updateConfig", 0);
        demoStore->queueNotification("delItem", 9);

        pollNotifications();

        EXPECT_EQ(uiTasksOtherThanLog(), (std::vector<Tarea>{{ConnectionState, 1, ""}}));
        EXPECT_EQ(loggedTexts(), (std::vector<std::string>{"Recibiendo 3 notificaciones.\r\n",
                                                           "Recibiendo 2 notificaciones.\r\n",
                                                           "Recibiendo 1 notificaciones.\r\n"}));
        const Notificacion first = readOldestNotificacion();
        EXPECT_EQ(first.notificacion, "updateItem");
        EXPECT_EQ(first.datalong, 12);
        EXPECT_EQ(first.datastring, "12");
        EXPECT_EQ(requestsWith("accion=delnotifid"), inFlight == 1 ? 3u : 1u);
        EXPECT_EQ(demoStore->pendingNotifications().size(), inFlight == 1 ? 0u : 2u);

        uiQueue.clear();
        pollNotifications(); // the two sent again are in the inbox already
        EXPECT_TRUE(loggedTexts().empty());
        EXPECT_EQ(readOldestNotificaciones(10).size(), 3u);

        while (processNextNotification() != 0) {
        }
        EXPECT_EQ(readOldestNotificacion().id, 0);
        EXPECT_EQ(requestsWith("accion=delnotifid"), 3u);
        EXPECT_EQ(requestsWith("accion=getItemId"), 1u);
        EXPECT_TRUE(demoStore->pendingNotifications().empty());
    }
}

// The answer is read as a stream, and only once it was found whole: one cut short or broken
// stores and acknowledges nothing, and the service sends it all again at the next poll. The
// status line never says "Conectado" after a broken answer.
TEST_F(PollingTest, ABrokenAnswerStoresNothing) {
    const auto lastState = [] {
        int32_t state = -1;
        for (const Tarea& task : uiQueue.snapshot())
            if (task.kind == ConnectionState)
                state = task.id;
        return state;
    };
    for (const std::string mode : {"truncate", "notjson", "html500", "wrongshape"}) {
        demoStore->queueNotification("updateCliente", 123);
        fault("getnotif", mode);
        uiQueue.clear();
        pollNotifications();
        EXPECT_EQ(readOldestNotificacion().id, 0) << mode;
        EXPECT_EQ(requestsWith("accion=delnotifid"), 0u) << mode;
        EXPECT_EQ(demoStore->pendingNotifications().size(), 1u) << mode;
        // A list of another shape is no answer either, never a list of none.
        EXPECT_NE(lastState(), Connected) << mode;
        EXPECT_NE(lastState(), -1) << mode;
        server->setFault("getnotif", std::nullopt);
        pollNotifications();
        EXPECT_EQ(lastState(), Connected) << mode;
        EXPECT_EQ(readOldestNotificacion().datalong, 123) << mode;
        execStatement(inboxDb(), "DELETE FROM entrada");
        server->clearRequests();
    }
}

TEST_F(PollingTest, AnEmptyAnswerStoresNothingAndSaysConnected) {
    pollNotifications();
    EXPECT_TRUE(loggedTexts().empty());
    EXPECT_EQ(uiTasksOtherThanLog(), (std::vector<Tarea>{{ConnectionState, 1, ""}}));
    EXPECT_EQ(readOldestNotificacion().id, 0);
}

TEST_F(PollingTest, TheWaitControlIsObeyedOnceAndUnknownWordsAreLogged) {
    server->setEspera(10);
    pollNotifications();
    pollNotifications();
    EXPECT_EQ(waitSeconds, 10);
    EXPECT_EQ(loggedTexts(), (std::vector<std::string>{"Ajustando algunos tornillos\r\n"}));
}

TEST_F(PollingTest, ANotificationThatCouldNotBeStoredIsNotAcknowledged) {
    demoStore->queueNotification("updateItem", 7);
    ASSERT_TRUE(execStatement(inboxDb(), "DROP TABLE entrada"));
    pollNotifications();
    EXPECT_EQ(requestsWith("accion=delnotifid"), 0u);
    EXPECT_EQ(demoStore->pendingNotifications().size(), 1u); // the service still has it
}

// A row the inbox refuses (a constraint or a trigger, not the disk) stays at the service and
// comes again; the rows around it are stored and acknowledged at the first poll.
TEST_F(PollingTest, ARowTheInboxRefusesHoldsBackNoOther) {
    for (const int inFlight : {1, 6}) {
        SCOPED_TRACE(inFlight);
        Settings s = settings();
        s.transfersInFlight = inFlight;
        setSettings(s);
        server->clearRequests();
        const int64_t first = demoStore->queueNotification("updateCliente", 1);
        const int64_t refused = demoStore->queueNotification("updateCliente", 2);
        const int64_t last = demoStore->queueNotification("updateConfig", 0);
        ASSERT_TRUE(execStatement(inboxDb(), "CREATE TRIGGER rechazo BEFORE INSERT ON entrada "
                                             "WHEN NEW.datalong=2 BEGIN SELECT "
                                             "RAISE(ABORT,'rechazada'); END"));
        const auto inbox = [] {
            std::vector<int64_t> ids;
            for (const Notificacion& n : readOldestNotificaciones(10))
                ids.push_back(n.id);
            return ids;
        };
        const auto acknowledged = [&](int64_t id) {
            return requestsWith("accion=delnotifid&id=" + std::to_string(id) + "&");
        };

        pollNotifications();
        pollNotifications();

        EXPECT_EQ(inbox(), (std::vector<int64_t>{first, last}));
        EXPECT_EQ(acknowledged(first), 1u);
        EXPECT_EQ(acknowledged(last), 1u);
        EXPECT_EQ(acknowledged(refused), 0u);
        ASSERT_EQ(demoStore->pendingNotifications().size(), 1u);
        EXPECT_EQ(demoStore->pendingNotifications()[0]["id"].asInt64(), refused);

        ASSERT_TRUE(execStatement(inboxDb(), "DROP TRIGGER rechazo"));
        pollNotifications();
        EXPECT_EQ(inbox(), (std::vector<int64_t>{first, refused, last}));
        EXPECT_EQ(acknowledged(refused), 1u);
        EXPECT_TRUE(demoStore->pendingNotifications().empty());
        execStatement(inboxDb(), "DELETE FROM entrada");
    }
}

TEST_F(PollingTest, NoConnectionLogsAndSaysOffline) {
    stopService();
    pollNotifications();
    EXPECT_EQ(loggedTexts(),
              (std::vector<std::string>{"Error: Actualizando estado desde Quiltra.\r\n"}));
    // The failed request is heard of first; the poll then says the service is out of reach.
    EXPECT_EQ(uiTasksOtherThanLog(), (std::vector<Tarea>{{ConnectionState, ConnectedWithErrors, ""},
                                                         {ConnectionState, Offline, ""}}));
}

class WorkerTest : public PollingTest {};

TEST_F(WorkerTest, IdlePollsAreWaitSecondsPlusOneSleepsApart) {
    int idle = 0;
    for (int cycle = 0; cycle < 33; ++cycle)
        runWorkerCycle(idle);
    // Cycle 1 polls, then 31 idle seconds pass before cycle 32 polls again.
    EXPECT_EQ(requestsWith("accion=getnotif"), 2u);
    EXPECT_EQ(sleeps.size(), 33u);

    waitSeconds = 0;
    idle = 0;
    server->clearRequests();
    for (int cycle = 0; cycle < 4; ++cycle)
        runWorkerCycle(idle);
    EXPECT_EQ(requestsWith("accion=getnotif"), 4u); // a poll after every idle second
}

TEST_F(WorkerTest, WorkRunsWithoutSleepingAndPollsBetweenNotifications) {
    demoStore->queueNotification("updateConfig", 0);
    demoStore->queueNotification("updateConfig", 0);
    int idle = 0;
    runWorkerCycle(idle); // poll, then the first notification
    runWorkerCycle(idle); // poll again, the second one
    runWorkerCycle(idle); // poll, nothing left: the first idle second
    EXPECT_EQ(requestsWith("accion=getnotif"), 3u);
    EXPECT_EQ(sleeps, (std::vector<int>{1}));
    EXPECT_EQ(readOldestNotificacion().id, 0);
}

// Work that starts after an idle second (pictures, here) does not hold the poll back: the
// poll comes again once the idle wait has passed, however long the work goes on.
TEST_F(WorkerTest, BusyWorkAfterAnIdleSecondStillPollsAtTheIdleCadence) {
    fs::create_directories("quiltra-data/img");
    Settings oneAtATime = settings();
    oneAtATime.transfersInFlight = 1;
    setSettings(oneAtATime);
    inboxIdle = true;
    listShown = true;
    int idle = 0;
    runWorkerCycle(idle); // poll, nothing to do: the first idle second
    ASSERT_EQ(idle, 1);
    for (int32_t id = 1; id <= 40; ++id)
        pushTask(backgroundQueue, DownloadItemImage, id);
    server->clearRequests();
    // Each picture takes two seconds: 80 seconds of work without an idle one. The poll comes
    // back within the idle wait (30 s), then goes on between pictures, as for work that
    // started busy.
    double firstPollAt = -1;
    const double start = fakeSeconds;
    for (int cycle = 0; cycle < 40 && !backgroundQueue.empty(); ++cycle) {
        runWorkerCycle(idle);
        if (firstPollAt < 0 && requestsWith("accion=getnotif") > 0)
            firstPollAt = fakeSeconds - start;
        fakeSeconds += 2;
    }
    EXPECT_GE(firstPollAt, 29);
    EXPECT_LE(firstPollAt, 32);
}

TEST_F(WorkerTest, UrgentTasksComeFirstAndTheListIsShownOnce) {
    fs::create_directories("quiltra-data/img");
    pushTask(backgroundQueue, DownloadItemImage, 7);
    pushTask(urgentQueue, RefreshCotizacion, 2);
    inboxIdle = true;

    EXPECT_EQ(runNextWorkerTask(), 1);
    EXPECT_EQ(requestsWith("getcotizacionid&id=2&"), 1u);
    EXPECT_EQ(requestsWith("imagenBMP"), 0u);
    EXPECT_EQ(uiTasksOtherThanLog(), (std::vector<Tarea>{{CotizacionRefreshed, 2, ""}}));

    EXPECT_EQ(runNextWorkerTask(), 1);
    EXPECT_EQ(requestsWith("imagenBMP"), 1u);
    EXPECT_TRUE(fs::exists("quiltra-data/img/7-40-40.bmp"));
    EXPECT_EQ(runNextWorkerTask(), 0);

    const auto tasks = uiTasksOtherThanLog();
    EXPECT_EQ(std::count(tasks.begin(), tasks.end(), Tarea{ShowCotizacionList, 0, ""}), 1);
}

// A failing task stays first and is tried again after 1, 2, 4... seconds; the worker still
// sleeps its idle second and polls at its own cadence meanwhile; the first success resets it.
TEST_F(WorkerTest, AFailingTaskIsRetriedAfterAGrowingPause) {
    pushTask(urgentQueue, RefreshCotizacion, 2);
    pushTask(urgentQueue, RefreshCotizacion, 3);
    fault("getcotizacionid", "refuse");
    struct Try {
        bool fails;
        double pauseAfter; // the pause that follows it
    };
    const Try tries[] = {{true, 1}, {true, 2}, {true, 4}, {false, 0}};
    const double start = fakeSeconds;
    std::vector<double> triedAt;
    int idle = 0;
    for (const Try& t : tries) {
        if (!t.fails)
            server->setFault("getcotizacionid", std::nullopt);
        const size_t before = requestsWith("getcotizacionid&id=2&");
        double cycleStart = fakeSeconds;
        while (requestsWith("getcotizacionid&id=2&") == before && fakeSeconds - start < 100) {
            cycleStart = fakeSeconds;
            runWorkerCycle(idle);
        }
        triedAt.push_back(cycleStart - start);
        EXPECT_EQ(taskRetry.seconds(), t.pauseAfter);
    }
    EXPECT_EQ(triedAt, (std::vector<double>{0, 1, 3, 7})); // 1, 2 and 4 seconds apart
    EXPECT_EQ(frontTask(urgentQueue), (Tarea{RefreshCotizacion, 3, ""}));
    EXPECT_TRUE(std::all_of(sleeps.begin(), sleeps.end(), [](int s) { return s == 1; }));
    EXPECT_EQ(requestsWith("accion=getnotif"), 1u); // no spinning, no extra polls
}

// An hour without the service adds a poll's line each half minute and nothing else; the
// work that waited resumes within a minute of the service's return.
TEST_F(WorkerTest, AnHourOfflineIsQuietAndTheWorkResumesWithinAMinute) {
    fs::create_directories("quiltra-data/img");
    insertNotificacion(10, 0, "updateItem", 7, "7");
    pushTask(backgroundQueue, DownloadItemImage, 7);
    pushTask(urgentQueue, RefreshCotizacion, 2);
    fault("*", "refuse"); // every request fails as if the network were down
    int idle = 0;
    const double start = fakeSeconds;
    while (fakeSeconds - start < 3600)
        runWorkerCycle(idle);
    const size_t lines = loggedTexts().size();
    EXPECT_LE(lines, 130u); // about 2,900 a day
    EXPECT_GE(lines, 100u); // and the poll still tells
    EXPECT_EQ(readOldestNotificacion().id, 10);
    EXPECT_EQ(urgentQueue.size() + backgroundQueue.size(), 2u);

    server->setFault("*", std::nullopt);
    const double back = fakeSeconds;
    while (!(readOldestNotificacion().id == 0 && urgentQueue.empty() && backgroundQueue.empty()) &&
           fakeSeconds - back < 600)
        runWorkerCycle(idle);
    EXPECT_LE(fakeSeconds - back, 60);
    EXPECT_TRUE(fs::exists("quiltra-data/img/7-40-40.bmp"));
    const auto tasks = uiTasksOtherThanLog();
    EXPECT_NE(std::find(tasks.begin(), tasks.end(), Tarea{ConnectionState, 1, ""}), tasks.end());
}

TEST(RetryPause, DoublesUpToAMinuteAndResetsOnSuccess) {
    RetryPause pause;
    std::vector<double> pauses;
    for (int i = 0; i < 9; ++i) {
        pause.failed(0);
        pauses.push_back(pause.seconds());
    }
    EXPECT_EQ(pauses, (std::vector<double>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
    EXPECT_FALSE(pause.due(59.9));
    EXPECT_TRUE(pause.due(60));
    pause.succeeded();
    EXPECT_TRUE(pause.due(0));
    pause.failed(100);
    EXPECT_EQ(pause.seconds(), 1);
}

TEST_F(WorkerTest, APictureTheServiceDoesNotHaveNeverBlocksTheOthers) {
    fs::create_directories("quiltra-data/img");
    pushTask(backgroundQueue, DownloadItemImage, 50); // item 50 has no picture
    pushTask(backgroundQueue, DownloadItemImage, 7);
    EXPECT_TRUE(executeWorkerTask(frontTask(backgroundQueue)));
    EXPECT_FALSE(fs::exists("quiltra-data/img/50-40-40.bmp"));

    fault("imagenBMP", "html500");
    EXPECT_FALSE(executeWorkerTask(Tarea{DownloadItemImage, 7, ""})); // worth another try
    server->setFault("imagenBMP", std::nullopt);
    EXPECT_TRUE(executeWorkerTask(Tarea{DownloadItemImage, 7, ""}));
    EXPECT_TRUE(fs::exists("quiltra-data/img/7-40-40.bmp"));
    const auto tasks = uiTasksOtherThanLog();
    EXPECT_EQ(tasks.back(), (Tarea{ItemImageReady, 7, ""}));
}

TEST_F(WorkerTest, SoundsAreFetchedInOrder) {
    fs::create_directories("quiltra-data/sonidos");
    EXPECT_TRUE(executeWorkerTask(Tarea{DownloadSounds, 0, ""}));
    for (const char* name : {"timbre", "ml-venta", "ml-pregunta", "ml-atencionflex",
                             "ml-atencionmercadoenvios", "ml-nuevomensaje"})
        EXPECT_TRUE(fs::exists(std::string("quiltra-data/sonidos/") + name + ".wav")) << name;
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_NE(requests[0].target.find("accion=getsonido-timbre&token="), std::string::npos);
}

TEST_F(WorkerTest, QuotationsAreUploadedNewOrChanged) {
    Cotizacion q;
    q.id = -1700000000;
    q.titulo = "Nueva & mejor";
    q.items = {CotizacionItem{7, 2, "A1007", "Tornillo", 10.5, 21}};
    ASSERT_TRUE(uploadCotizacion(q));
    EXPECT_EQ(q.id, 5); // the demo had four
    saveCotizacion(q, 0);
    EXPECT_EQ(count("SELECT count(*) FROM cotizaciones WHERE id=5"), 1);
    EXPECT_EQ(demoStore->quotation(5)["titulo"].asString(), "Nueva & mejor");

    q.titulo = "Cambiada";
    ASSERT_TRUE(uploadCotizacion(q));
    EXPECT_EQ(q.id, 5);
    EXPECT_EQ(requestsWith("accion=sendCotizacion&id=5&"), 1u);
    EXPECT_EQ(demoStore->quotation(5)["titulo"].asString(), "Cambiada");

    Cotizacion other;
    other.id = -1;
    fault("sendNewCotizacion", "notjson");
    EXPECT_FALSE(uploadCotizacion(other)); // no id from the service: stays local
    EXPECT_EQ(other.id, -1);
    stopService();
    EXPECT_FALSE(uploadCotizacion(other));
}
