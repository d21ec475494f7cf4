// A tiny program for the log's end tests: the window with log lines still queued for it (its
// pump is held back), ended by a signal once it says "listo" ("esperar"), or closed at once
// ("cerrar").
#include "app/program_end.h"
#include "core/activity_log.h"
#include "core/workspace.h"
#include "gui/main_window.h"
#include "platform/ui_thread.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    markUiThread();
    std::filesystem::create_directories(dataDir());
    MainWindow window;
    window.startPump(3600 * 1000); // nothing leaves the queue for the view
    endOnTerminationSignals(window);
    for (int i = 0; i < 1000; ++i)
        logMessage("línea " + std::to_string(i) + "\n");
    QTimer::singleShot(0, [&mode] {
        if (mode == "cerrar") {
            QCoreApplication::exit(0);
            return;
        }
        std::puts("listo");
        std::fflush(stdout);
    });
    endAfterEventLoop(window, QApplication::exec());
}
