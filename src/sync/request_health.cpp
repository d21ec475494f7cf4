#include "sync/request_health.h"

#include "core/activity_log.h"
#include "core/task_queue.h"

#include <mutex>

namespace {
std::mutex healthMutex;
bool failed = false;
std::string loggedCause;
} // namespace

void noteRequestFailed(const std::string& what, const std::string& cause) {
    bool changed = false;
    bool logIt = false;
    {
        std::lock_guard lock(healthMutex);
        changed = !failed;
        failed = true;
        logIt = cause != loggedCause;
        loggedCause = cause;
    }
    if (logIt)
        logMessage("Fallo la conexión (" + what + "): " + cause + "\r\n");
    if (changed)
        pushTask(uiQueue, ConnectionState, ConnectedWithErrors);
}

void noteRequestSucceeded() {
    {
        std::lock_guard lock(healthMutex);
        if (!failed)
            return;
        failed = false;
        loggedCause.clear();
    }
    pushTask(uiQueue, ConnectionState, Connected);
}

bool lastRequestFailed() {
    std::lock_guard lock(healthMutex);
    return failed;
}

void resetRequestHealth() {
    std::lock_guard lock(healthMutex);
    failed = false;
    loggedCause.clear();
}
