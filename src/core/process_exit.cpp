/*
 * Ends the process on an unrecoverable failure and leaves its reason behind. Escaped exceptions,
 * from a wrapped thread body or through std::terminate, are turned into a text and passed to
 * exitWithReason. That writes the text to its outputs, runs the registered last words and finishes
 * in endProcess.
 */
#include "core/process_exit.h"

#include "core/activity_log.h"
#include "core/workspace.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>

void endProcess(int status) {
    // _Exit flushes no C streams itself, so this has to come first.
    std::fflush(nullptr);
    std::_Exit(status);
}

namespace {

std::mutex lastWordsMutex;
std::function<void()> lastWords;
std::atomic<bool> exiting{false};

} // namespace

void setLastWordsOnExit(std::function<void()> write) {
    std::lock_guard lock(lastWordsMutex);
    lastWords = std::move(write);
}

void exitWithReason(int status, const std::string& reason) {
    std::fprintf(stderr, "El programa termina: %s\n", reason.c_str());
    std::error_code ignored;
    if (std::filesystem::is_directory(dataDir(), ignored)) {
        char stamp[32] = "";
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        if (localtime_r(&now, &local))
            std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        // The temporary stream closes at the end of this statement; endProcess would not flush it.
        std::ofstream(dataPath("ultimo-error.txt"), std::ios::trunc)
            << stamp << " " << reason << "\n";
    }
    // Once only: a failure while the last words are written ends the process at once.
    if (!exiting.exchange(true)) {
        logMessage("El programa termina: " + reason + "\r\n");
        std::function<void()> write;
        {
            std::lock_guard lock(lastWordsMutex);
            // Copied so that the function runs without the mutex held, and may call
            // setLastWordsOnExit itself.
            write = lastWords;
        }
        if (write)
            write();
    }
    endProcess(status);
}

void runWithLastResort(const char* threadName, const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        exitWithReason(1, std::string("error inesperado en ") + threadName + ": " + e.what());
    } catch (...) {
        exitWithReason(1, std::string("error inesperado en ") + threadName);
    }
}

void installLastResortTerminate() {
    std::set_terminate([] {
        std::string reason = "terminación inesperada";
        // Null when terminate was called with no exception being handled; the general reason then
        // stands alone.
        if (const std::exception_ptr current = std::current_exception()) {
            try {
                // Rethrowing is how the exception's type, and with it what(), is reached.
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                reason += std::string(": ") + e.what();
            } catch (...) {
            }
        }
        exitWithReason(1, reason);
    });
}
