/*
 * Runs work through the runner installed for the process, or directly when there is none.
 */
#include "sync/blocking_call.h"

#include <mutex>

namespace {
std::mutex runnerMutex;
BlockingRunner installed;
} // namespace

void runBlocking(const std::function<void()>& work) {
    BlockingRunner runner;
    {
        // Copied under the lock and called outside it, so long work blocks neither other callers
        // nor setBlockingRunner.
        std::lock_guard lock(runnerMutex);
        runner = installed;
    }
    if (runner)
        runner(work);
    else
        work();
}

void setBlockingRunner(BlockingRunner runner) {
    std::lock_guard lock(runnerMutex);
    installed = std::move(runner);
}
