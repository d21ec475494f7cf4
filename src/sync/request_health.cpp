#include "sync/request_health.h"

#include "core/activity_log.h"
#include "core/task_queue.h"

#include <mutex>

namespace {
std::mutex healthMutex;
bool failed = false;
std::string loggedCause;
} // namespace

// The state is queued under the same lock that changes it, and straight to the queue (never
// held with a transaction's tasks): the last state queued is always the current one.
void noteRequestFailed(const std::string& what, const std::string& cause) {
    bool logIt = false;
    {
        std::lock_guard lock(healthMutex);
        logIt = cause != loggedCause;
        loggedCause = cause;
        if (!failed)
            uiQueue.push(Tarea{ConnectionState, ConnectedWithErrors, {}});
        failed = true;
    }
    if (logIt)
        logMessage("Fallo la conexión (" + what + "): " + cause + "\r\n");
}

void noteRequestSucceeded() {
    std::lock_guard lock(healthMutex);
    if (!failed)
        return;
    failed = false;
    loggedCause.clear();
    uiQueue.push(Tarea{ConnectionState, Connected, {}});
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
