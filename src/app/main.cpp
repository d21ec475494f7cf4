// The point-of-sale client: the main window, start-up, and the background worker.
#include "app/command_line.h"
#include "app/program_end.h"
#include "app/windowed_start_up.h"
#include "core/process_exit.h"
#include "core/settings.h"
#include "gui/busy_request.h"
#include "gui/main_window.h"
#include "gui/program_icons.h"
#include "gui/token_dialog.h"
#include "platform/qt/qt_prompts.h"
#include "platform/secret_protection_sodium.h"
#include "platform/sound_player_canberra.h"
#include "platform/ui_thread.h"
#include "sync/worker.h"

#include <QApplication>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    // Answered without a display.
    switch (parseCommandLine(argc, argv)) {
    case CommandLineAction::Help:
        std::fputs(helpText().c_str(), stdout);
        return 0;
    case CommandLineAction::Version:
        std::fputs(versionText().c_str(), stdout);
        return 0;
    // Status 2 and stderr let a script tell a wrong option from a requested help, which ends with
    // 0.
    case CommandLineAction::Invalid:
        std::fputs(helpText().c_str(), stderr);
        return 2;
    case CommandLineAction::Run:
        break;
    }
    installLastResortTerminate();
    // This object and the ones registered by address below live on main's stack. They outlast the
    // detached worker because main never returns once the event loop has run.
    SodiumSecretProtection tokenProtection(SodiumSecretProtection::defaultKeyPath());
    setSecretProtection(&tokenProtection);
    CanberraSoundPlayer sounds;
    setSoundPlayer(&sounds);
    QApplication app(argc, argv);
    markUiThread();
    QApplication::setApplicationName("quiltra-puntodeventa");
    QApplication::setWindowIcon(applicationIcon());

    MainWindow window;
    window.setWindowTitle("Quiltra - Punto de Venta - Versión " QUILTRA_VERSION);
    window.showFittingScreen();
    // Must follow the QApplication: the notifier that reads the signal pipe is its child and fires
    // only from an event loop. A signal that comes earlier ends the program at once.
    endOnTerminationSignals(window);
    endOnFatalErrors(window);

    QtPrompts prompts(&window);
    setPrompts(&prompts);
    setSettings(loadSettings(settingsPath()));
    installBusyRunner(60);

    startUp(windowedStartUpSteps(
        window, [&window] { return askForToken(&window); },
        [] { std::thread(workerMain).detach(); }));

    // Does not return: it writes the queued log lines and ends the process with the event loop's
    // status, so no local above is destroyed.
    endAfterEventLoop(window, QApplication::exec());
}
