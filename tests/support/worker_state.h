#pragma once

#include "core/task_queue.h"
#include "sync/acknowledgements.h"
#include "sync/disk_wait.h"
#include "sync/notification_processing.h"
#include "sync/worker.h"

// The worker's state as a fresh run starts it, and its queues empty: whatever an earlier test
// left there would change what the next one sees.
inline void resetWorkerState() {
    inboxIdle = false;
    listShown = false;
    lastTaskFailed = false;
    taskRetry = {};
    serviceReachable = true;
    lastPollAt = -1e300;
    refusedTries = {};
    pictureRetries.clear();
    resetDiskWait();
    forgetAcknowledgements();
    urgentQueue.clear();
    backgroundQueue.clear();
    uiQueue.clear();
}
