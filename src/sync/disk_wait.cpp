#include "sync/disk_wait.h"

#include "core/disk_health.h"
#include "sync/retry_pause.h"
#include "sync/sleep.h"

#include <cstdint>

namespace {

RetryPause pause;
bool waiting = false;
double waitingSince = 0;
uint64_t recoveriesBefore = 0; // a write that went through since starts the pauses over

} // namespace

void diskRefusedWork(double now) {
    if (diskRecoveries() != recoveriesBefore)
        pause.succeeded();
    recoveriesBefore = diskRecoveries();
    noteRefusedWorkReleased();
    pause.failed(now);
    waiting = true;
    waitingSince = now;
}

bool diskWaitOver(double now) {
    if (!waiting)
        return true;
    if (!pause.due(now))
        return false;
    // A failing device is not helped by room: its pause alone.
    waiting = diskState() == DiskFull && !diskRoomReturned() &&
              now < waitingSince + RetryPause::longestSeconds;
    return !waiting;
}

void waitOutDiskRefusal() {
    // Bounded by the count too, should the clock stand still.
    for (int second = 0; second < 2 * RetryPause::longestSeconds && !diskWaitOver(steadySeconds());
         ++second)
        sleepSeconds(1);
}

void resetDiskWait() {
    pause.succeeded();
    waiting = false;
    waitingSince = 0;
    recoveriesBefore = diskRecoveries();
}
