// The point-of-sale client: the main window, start-up, and the background worker.
#include "app/windowed_start_up.h"
#include "core/process_exit.h"
#include "core/settings.h"
#include "gui/busy_request.h"
#include "gui/main_window.h"
#include "gui/program_icons.h"
#include "gui/token_dialog.h"
#include "platform/qt/qt_prompts.h"
#include "sync/worker.h"

#include <QApplication>
#include <thread>

int main(int argc, char** argv) {
    installLastResortTerminate();
    QApplication app(argc, argv);
    QApplication::setApplicationName("quiltra-puntodeventa");
    QApplication::setWindowIcon(applicationIcon());

    MainWindow window;
    window.setWindowTitle("Quiltra - Punto de Venta - Versión 0.006");
    window.show();

    QtPrompts prompts(&window);
    setPrompts(&prompts);
    setSettings(loadSettings(settingsPath()));
    installBusyRunner(60);

    startUp(windowedStartUpSteps(
        window, [&window] { return askForToken(&window); },
        [] { std::thread(workerMain).detach(); }));

    const int status = QApplication::exec();
    // The worker is never joined: end here before global destructors run under its feet.
    endProcess(status);
}
