// A tiny program for the fatal-exit tests: ends the way the program does when it cannot go
// on, from the main thread or from a thread whose body throws.
#include "core/activity_log.h"
#include "core/log_file.h"
#include "core/process_exit.h"
#include "core/workspace.h"

#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <unistd.h>

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    std::filesystem::create_directories(dataDir());
    if (mode == "fatal")
        exitWithReason(0, "ERROR: DB 89: disk I/O error");
    if (mode == "fatal-with-log") {
        // As the window does: the lines still queued go to the log's file.
        RotatingLogFile log(dataPath("bitacora.log"));
        setLastWordsOnExit([&log] { log.append(queuedLogText()); });
        logMessage("Guardando Item 7\r\n");
        std::thread([] { exitWithReason(0, "ERROR: DB 89: disk I/O error"); }).join();
    }
    if (mode == "thread-throws") {
        std::thread([] {
            runWithLastResort("el hilo de prueba", [] { throw std::bad_alloc(); });
        }).detach();
        for (;;)
            ::pause();
    }
    if (mode == "terminate") {
        installLastResortTerminate();
        std::thread([] { throw std::runtime_error("sin atrapar"); }).join();
    }
    return 3;
}
