#include "core/disk_health.h"
#include "core/workspace.h"
#include "store/catalog_store.h"
#include "store/inbox_store.h"
#include "support/demo_fixture.h"
#include "support/quota_vfs.h"

#include <fstream>
#include <numeric>
#include <sys/mount.h>
#include <unistd.h>

namespace fs = std::filesystem;

// A counter whose disk fills: the store behind a VFS of limited room, and the picture folder
// as the test makes it. The data folder's free room, which ends a pause early, stays as it was
// unless a test says otherwise.
class FullDiskTest : public DemoServiceTest {
  protected:
    void SetUp() override {
        DemoServiceTest::SetUp();
        setDiskRoomProbe([] { return uintmax_t{0}; });
        createWorkspace();
        disk = std::make_unique<QuotaVfs>();
        ASSERT_TRUE(openDatabasesIn(dir->path().string())); // now through the quota
        uiQueue.clear();
        urgentQueue.clear(); // the sounds createWorkspace asked for
        server->clearRequests();
    }

    void TearDown() override {
        // Off the quota before it goes: open connections still use it.
        disk->handBackDefault();
        openDatabasesIn(dir->path().string());
        disk.reset();
        setDiskRoomProbe(nullptr);
        DemoServiceTest::TearDown();
    }

    // No room left. The write-ahead logs are emptied first, so that every write needs room.
    void fillDisk() {
        for (sqlite3* db : {mainDb(), inboxDb()})
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        disk->setRoom(0);
    }
    void freeDisk() { disk->setRoom(QuotaVfs::unlimited); }

    std::vector<int32_t> statesOf(int32_t kind) const {
        std::vector<int32_t> states;
        for (const Tarea& task : uiQueue.snapshot())
            if (task.kind == kind)
                states.push_back(task.id);
        return states;
    }

    size_t loggedStartingWith(const std::string& start) const {
        const auto texts = loggedTexts();
        return static_cast<size_t>(std::count_if(
            texts.begin(), texts.end(), [&](const auto& t) { return t.starts_with(start); }));
    }

    void dropServiceNotifications() {
        for (const auto& n : demoStore->pendingNotifications())
            demoStore->deleteNotification(n["id"].asInt64());
    }

    std::unique_ptr<QuotaVfs> disk;
};

// Only what the inbox stored is acknowledged: the rest stays at the service for the next poll.
// The status line says why instead of "Modo Sin Conexión", and the log says it once.
TEST_F(FullDiskTest, APollTheInboxCannotStoreAcknowledgesNothing) {
    dropServiceNotifications();
    demoStore->queueNotification("updateItem", 7);
    demoStore->queueNotification("updateCliente", 3);
    fillDisk();

    pollNotifications();
    pollNotifications();

    EXPECT_GT(disk->refusals(), 0);
    EXPECT_EQ(readOldestNotificacion().id, 0);
    EXPECT_EQ(requestsWith("accion=delnotifid"), 0u);
    EXPECT_EQ(demoStore->pendingNotifications().size(), 2u);
    EXPECT_EQ(statesOf(DiskState), std::vector<int32_t>{DiskFull});
    for (const int32_t state : statesOf(ConnectionState))
        EXPECT_NE(state, Offline);
    EXPECT_EQ(loggedStartingWith("No hay espacio en el disco: no se pudo escribir en dbn.db"), 1u);

    freeDisk();
    uiQueue.clear();
    pollNotifications();

    EXPECT_EQ(readOldestNotificacion().datalong, 7);
    EXPECT_EQ(statesOf(DiskState), std::vector<int32_t>{DiskWrites});
    EXPECT_EQ(loggedStartingWith("El disco vuelve a guardar"), 1u);
    // The item change is acknowledged once its item is stored.
    EXPECT_EQ(requestsWith("accion=delnotifid"), 1u);
    while (processNextNotification() != 0) {
    }
    EXPECT_EQ(requestsWith("accion=delnotifid"), 2u);
    EXPECT_TRUE(demoStore->pendingNotifications().empty());
}

// The first day on a full disk: the "FullUpdate" waits, however many times it is tried, and is
// never given up; nothing half-stored is left. Once there is room it completes, and what it
// stored is the service's catalogue exactly once.
TEST_F(FullDiskTest, AFirstDayWaitsForRoomAndThenCompletesOnce) {
    insertNotificacion(1, 0, "FullUpdate", 0, "0");
    insertNotificacion(2, 0, "updateCliente", 3, "3");
    fillDisk();

    const int tries = 2 * RefusedTries::giveUpAfter;
    for (int i = 0; i < tries; ++i)
        EXPECT_EQ(processNextNotification(), 1);

    EXPECT_EQ(readOldestNotificacion().id, 1);
    EXPECT_EQ(count("SELECT count(*) FROM items"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM clientes"), 0);
    EXPECT_EQ(sleeps, std::vector<int>(60 * tries, 1)); // a minute's pause after each
    EXPECT_EQ(loggedStartingWith("Se abandona"), 0u);
    EXPECT_EQ(loggedStartingWith("No hay espacio en el disco:"), 1u);
    EXPECT_EQ(statesOf(DiskState), std::vector<int32_t>{DiskFull});
    for (const Tarea& task : uiTasksOtherThanLog())
        EXPECT_EQ(task.kind, DiskState) << "nothing was stored to reload";

    freeDisk();
    uiQueue.clear();
    while (processNextNotification() != 0) {
    }

    EXPECT_EQ(readOldestNotificacion().id, 0);
    EXPECT_EQ(count("SELECT count(*) FROM items"), 60);
    EXPECT_EQ(count("SELECT count(DISTINCT id) FROM cotizaciones"),
              count("SELECT count(*) FROM cotizaciones"));
    EXPECT_EQ(count("SELECT count(*) FROM cotizaciones"), 4);
    EXPECT_EQ(count("SELECT count(*) FROM clientes"), 5);
    EXPECT_EQ(statesOf(DiskState), std::vector<int32_t>{DiskWrites});
}

// A write refused at the commit, after every statement went through: the transaction and the
// reloads it announced are dropped, and the program goes on.
TEST_F(FullDiskTest, ACommitTheDiskRefusesIsRolledBack) {
    beginTransaction();
    pushTask(uiQueue, ReloadItems, 0);
    ASSERT_TRUE(upsertItem(json(R"({"id":7,"titulo":"Martillo"})")));
    fillDisk();
    EXPECT_FALSE(endTransaction());
    freeDisk();

    EXPECT_EQ(count("SELECT count(*) FROM items"), 0);
    EXPECT_TRUE(statesOf(ReloadItems).empty());
    EXPECT_EQ(statesOf(DiskState), std::vector<int32_t>{DiskFull});
    // The connection is free for the next write.
    EXPECT_TRUE(upsertItem(json(R"({"id":8,"titulo":"Pinza"})")));
    EXPECT_EQ(count("SELECT count(*) FROM items"), 1);
}

// A folder that refuses writes (a file where it should be) keeps the download's task, says why
// once, and is no connection failure; the files arrive once it takes them.
TEST_F(FullDiskTest, AFolderThatRefusesWritesKeepsTheDownloadsTask) {
    struct Case {
        const char* folder;
        TaskQueue& queue;
        Tarea task;
        std::string arrived;
    };
    for (const Case& c :
         {Case{"img", backgroundQueue, {DownloadItemImage, 7, ""}, itemImagePath(7)},
          Case{
              "sonidos", urgentQueue, {DownloadSounds, 0, ""}, dataPath("sonidos/ml-venta.wav")}}) {
        SCOPED_TRACE(c.folder);
        const fs::path folder = fs::path(dataDir()) / c.folder;
        fs::remove_all(folder);
        std::ofstream(folder) << "no soy una carpeta";
        c.queue.push(c.task);
        uiQueue.clear();

        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(runNextWorkerTask(), 1);
            EXPECT_TRUE(lastTaskFailed);
            fakeSeconds += RetryPause::longestSeconds;
        }

        EXPECT_EQ(c.queue.snapshot(), std::vector<Tarea>{c.task});
        EXPECT_EQ(statesOf(DiskState), std::vector<int32_t>{DiskFailing});
        EXPECT_TRUE(statesOf(ConnectionState).empty());
        EXPECT_EQ(
            loggedStartingWith(std::string("Error de disco: no se pudo escribir en ") + c.folder),
            1u);

        fs::remove(folder);
        fs::create_directory(folder);
        uiQueue.clear();
        EXPECT_EQ(runNextWorkerTask(), 1);

        EXPECT_FALSE(lastTaskFailed);
        EXPECT_TRUE(c.queue.empty());
        EXPECT_TRUE(fs::exists(c.arrived));
        EXPECT_EQ(statesOf(DiskState), std::vector<int32_t>{DiskWrites});
    }
}

// A failing device with room to spare: every "FullUpdate" refused waits a pause of its own,
// longer after each refusal in a row, and asks the service for nothing beyond the step that
// found the disk failing; the device mended, it completes and the log says so once.
TEST_F(FullDiskTest, AFailingDeviceWithRoomWaitsAGrowingPause) {
    uintmax_t room = uintmax_t{50} << 30;
    setDiskRoomProbe([&room] { return room += 4096; }); // others write too: it moves
    insertNotificacion(1, 0, "FullUpdate", 0, "0");
    disk->setFailing(true);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(processNextNotification(), 1);

    EXPECT_EQ(readOldestNotificacion().id, 1);
    EXPECT_EQ(sleeps, std::vector<int>(1 + 2 + 4 + 8, 1));
    EXPECT_EQ(requestsWith("accion=getconfig"), 4u);
    EXPECT_LE(requestsWith("accion=getall"), 1u) << "the catalogue asked for while refused";
    EXPECT_EQ(statesOf(DiskState), std::vector<int32_t>{DiskFailing});
    EXPECT_EQ(loggedStartingWith("El disco vuelve a guardar"), 0u);

    disk->setFailing(false);
    while (processNextNotification() != 0) {
    }
    EXPECT_EQ(readOldestNotificacion().id, 0);
    EXPECT_EQ(count("SELECT count(*) FROM items"), 60);
    EXPECT_EQ(loggedStartingWith("El disco vuelve a guardar"), 1u);
}

// The room the refused work held, given back once it failed (its answer files deleted), is no
// room returned: the "FullUpdate" waits its minute each time, asks for the catalogue at most
// once, and the log never says the disk saves again while it does not. Room beyond it ends
// the wait early.
TEST_F(FullDiskTest, RoomTheRefusedWorkHeldDoesNotEndTheWait) {
    constexpr uintmax_t heldByTheWork = uintmax_t{300} << 20;
    uintmax_t freedSince = 0;
    // Read as a refusal is noted, the room is what the refused work left; read later, its files
    // are gone and their room is back.
    uint64_t refusalsSeen = 0;
    setDiskRoomProbe([&]() -> uintmax_t {
        if (diskRefusalsOnThisThread() != refusalsSeen) {
            refusalsSeen = diskRefusalsOnThisThread();
            return freedSince;
        }
        return heldByTheWork + freedSince;
    });
    insertNotificacion(1, 0, "FullUpdate", 0, "0");
    fillDisk();

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(processNextNotification(), 1);

    EXPECT_EQ(readOldestNotificacion().id, 1);
    EXPECT_EQ(sleeps, std::vector<int>(3 * 60, 1));
    EXPECT_LE(requestsWith("accion=getall"), 1u) << "the catalogue asked for while refused";
    EXPECT_EQ(loggedStartingWith("El disco vuelve a guardar"), 0u);
    EXPECT_EQ(statesOf(DiskState), std::vector<int32_t>{DiskFull});

    // Room freed by someone else in the twentieth second of the pause.
    sleeps.clear();
    setSleepFunction([&](int n) {
        sleeps.push_back(n);
        fakeSeconds += n;
        if (sleeps.size() == 20)
            freedSince = uintmax_t{2} << 20;
    });
    EXPECT_EQ(processNextNotification(), 1);
    EXPECT_EQ(sleeps, std::vector<int>(20, 1));

    freeDisk();
    while (processNextNotification() != 0) {
    }
    EXPECT_EQ(readOldestNotificacion().id, 0);
    EXPECT_EQ(count("SELECT count(*) FROM items"), 60);
    EXPECT_EQ(loggedStartingWith("El disco vuelve a guardar"), 1u);
}

// Pictures the disk refuses stop their batch and wait with the rest: over a minute and more,
// a handful of requests instead of every queued picture again and again; the inbox waits with
// them. Once the folder takes them, every one arrives.
TEST_F(FullDiskTest, PicturesWaitWithTheRestWhileTheDiskRefuses) {
    const fs::path folder = fs::path(dataDir()) / "img";
    fs::remove_all(folder);
    std::ofstream(folder) << "no soy una carpeta";
    for (int32_t id = 1; id <= 60; ++id)
        pushTaskUnique(backgroundQueue, DownloadItemImage, id);
    dropServiceNotifications();
    insertNotificacion(1, 0, "updateCliente", 3, "3");

    // The worker's cycle, as long as the failing lasts: a second's sleep when nothing went on.
    const auto runFor = [&](double seconds) {
        for (const double end = fakeSeconds + seconds; fakeSeconds < end;)
            if (runNextWorkerTask() == 0 || lastTaskFailed)
                fakeSeconds += 1;
    };
    EXPECT_EQ(runNextWorkerTask(), 1);
    EXPECT_TRUE(lastTaskFailed);
    EXPECT_EQ(processNextNotification(), 0) << "the inbox went on while the disk refused";
    runFor(70);

    EXPECT_GT(requestsWith("imagenBMP.php"), 0u);
    EXPECT_LE(requestsWith("imagenBMP.php"), 8u * 6u);
    EXPECT_EQ(backgroundQueue.size(), 60u);
    EXPECT_EQ(requestsWith("accion=getClienteId"), 0u);

    fs::remove(folder);
    fs::create_directory(folder);
    runFor(120);
    EXPECT_TRUE(backgroundQueue.empty());
    EXPECT_TRUE(fs::exists(itemImagePath(60)));
}

// The data folder on a small real filesystem that fills up (root only: it mounts one). The
// store and the pictures wait; room freed during the pause ends it early, and all of it then
// completes.
TEST_F(FullDiskTest, ARealFilesystemThatFillsUpAndIsFreedAgain) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a filesystem needs root";
    disk->handBackDefault(); // the real filesystem's own limit only
    setDiskRoomProbe(nullptr);
    const fs::path data = fs::absolute(dataDir());
    fs::remove_all(data);
    fs::create_directory(data);
    ASSERT_EQ(::mount("tmpfs", data.c_str(), "tmpfs", 0, "size=4m"), 0);
    struct Unmount {
        fs::path path;
        std::string store;
        ~Unmount() {
            openDatabasesIn(store); // off the small filesystem first
            ::umount2(path.c_str(), MNT_DETACH);
        }
    } unmount{data, dir->path().string()};
    createWorkspace();
    urgentQueue.clear();
    ASSERT_TRUE(openDatabasesIn(data.string()));
    writeToken(token);
    insertNotificacion(1, 0, "FullUpdate", 0, "0");
    pushTaskUnique(backgroundQueue, DownloadItemImage, 7);

    // Filled to the last block; the fifth second of the pause frees it.
    const fs::path filler = data / "relleno";
    {
        std::ofstream out(filler, std::ios::binary);
        const std::string block(4096, 'x');
        while (out.write(block.data(), block.size()) && out.flush()) {
        }
    }
    setSleepFunction([&](int n) {
        sleeps.push_back(n);
        fakeSeconds += n;
        if (sleeps.size() == 5)
            fs::remove(filler);
    });
    uiQueue.clear();
    EXPECT_EQ(runNextWorkerTask(), 1);
    EXPECT_TRUE(lastTaskFailed);
    EXPECT_EQ(statesOf(DiskState), std::vector<int32_t>{DiskFull});
    // The inbox waits with the picture, a second at a time as the worker's cycle does.
    while (processNextNotification() == 0)
        sleepSeconds(1);

    EXPECT_EQ(sleeps, std::vector<int>(5, 1));

    while (processNextNotification() != 0) {
    }
    fakeSeconds += RetryPause::longestSeconds;
    EXPECT_EQ(runNextWorkerTask(), 1);

    EXPECT_FALSE(lastTaskFailed);
    EXPECT_TRUE(fs::exists(itemImagePath(7)));
    EXPECT_EQ(count("SELECT count(*) FROM items"), 60);
    EXPECT_EQ(readOldestNotificacion().id, 0);
    EXPECT_EQ(sleeps.size(), 5u);
    EXPECT_EQ(statesOf(DiskState).back(), DiskWrites);
}
