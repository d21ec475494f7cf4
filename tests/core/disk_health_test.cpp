#include "core/disk_health.h"
#include "core/task_queue.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <thread>

namespace {

class DiskHealthTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetDiskHealth();
        uiQueue.clear();
        setDiskRoomProbe([this] { return room; });
    }
    void TearDown() override {
        setDiskRoomProbe(nullptr);
        resetDiskHealth();
        uiQueue.clear();
    }

    std::vector<int32_t> states() const {
        std::vector<int32_t> all;
        for (const Tarea& task : uiQueue.snapshot())
            if (task.kind == DiskState)
                all.push_back(task.id);
        return all;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> all;
        for (const Tarea& task : uiQueue.snapshot())
            if (task.kind == LogLine)
                all.push_back(task.text.substr(21));
        return all;
    }

    uintmax_t room = 0;
};

} // namespace

// Each place and cause is told once; the status line shows the worst trouble until every place
// that refused takes a write again.
TEST_F(DiskHealthTest, EachCauseIsToldOnceUntilEveryPlaceWritesAgain) {
    noteDiskRefused(DiskFull, "db.db", "database or disk is full");
    noteDiskRefused(DiskFull, "db.db", "database or disk is full");
    noteDiskRefused(DiskFailing, "img", "Input/output error");
    noteDiskWritten("dbn.db"); // never refused: changes nothing
    EXPECT_EQ(diskState(), DiskFull);
    noteDiskWritten("db.db");
    EXPECT_EQ(diskState(), DiskFailing);
    noteDiskWritten("img");
    EXPECT_EQ(diskState(), DiskWrites);

    EXPECT_EQ(states(), (std::vector<int32_t>{DiskFull, DiskFailing, DiskWrites}));
    EXPECT_EQ(lines(),
              (std::vector<std::string>{
                  "No hay espacio en el disco: no se pudo escribir en db.db (database or disk is "
                  "full). Lo pendiente sigue solo cuando se libere espacio.\r\n",
                  "Error de disco: no se pudo escribir en img (Input/output error). Se volverá a "
                  "intentar.\r\n",
                  "El disco vuelve a guardar: sigue lo pendiente.\r\n"}));
}

// A folder seldom written (the invoices') does not hold "Sin espacio en disco" once the data
// folder has room again and another file was written.
TEST_F(DiskHealthTest, RoomFreedEndsTheWaitOfFilesSeldomWritten) {
    room = 4096;
    noteDiskRefused(DiskFull, "facturas", "No space left on device");
    noteDiskWritten("db.db");
    EXPECT_EQ(diskState(), DiskFull);
    EXPECT_FALSE(diskRoomReturned());

    room = 8u << 20;
    EXPECT_TRUE(diskRoomReturned());
    noteDiskWritten("db.db");
    EXPECT_EQ(diskState(), DiskWrites);
    EXPECT_EQ(states(), (std::vector<int32_t>{DiskFull, DiskWrites}));
}

// The refused work's own files, deleted once it failed, give back the room it had and could not
// finish with: only room beyond it has returned, and only a write that went through says so.
TEST_F(DiskHealthTest, RoomTheRefusedWorkHeldIsNoRoomReturned) {
    room = 0;
    noteDiskRefused(DiskFull, "db.db", "database or disk is full");
    room = 300u << 20; // its catalogue answer deleted
    noteRefusedWorkReleased();
    EXPECT_FALSE(diskRoomReturned());
    noteDiskWritten("token"); // a small write elsewhere
    EXPECT_EQ(diskState(), DiskFull);
    EXPECT_EQ(diskRecoveries(), 0u);

    room += 512u << 10;
    EXPECT_FALSE(diskRoomReturned());
    room += 1u << 20;
    EXPECT_TRUE(diskRoomReturned());
    noteDiskWritten("token");
    EXPECT_EQ(diskState(), DiskWrites);
    EXPECT_EQ(diskRecoveries(), 1u);
    const auto logged = lines();
    EXPECT_EQ(std::count(logged.begin(), logged.end(),
                         "El disco vuelve a guardar: sigue lo pendiente.\r\n"),
              1);
}

// What a thread's writers did not tell their callers, a watch on that thread sees.
TEST_F(DiskHealthTest, AWatchSeesRefusalsOfItsOwnThreadOnly) {
    const DiskRefusalWatch watch;
    std::thread([] { noteDiskRefused(DiskFull, "img", "No space left on device"); }).join();
    EXPECT_FALSE(watch.refused());
    noteDiskRefused(DiskFailing, "db.db", "disk I/O error");
    EXPECT_TRUE(watch.refused());
    EXPECT_EQ(lastDiskRefusalOnThisThread(), DiskFailing);
}
