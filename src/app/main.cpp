// The point-of-sale client: the main window, start-up, and the background worker.
#include "core/process_exit.h"
#include "core/settings.h"
#include "core/startup.h"
#include "gui/item_images.h"
#include "gui/main_window.h"
#include "gui/program_icons.h"
#include "gui/token_dialog.h"
#include "platform/qt/qt_prompts.h"
#include "store/catalog_store.h"
#include "store/client_store.h"
#include "store/config_store.h"
#include "store/database.h"
#include "sync/token_check.h"
#include "sync/worker.h"

#include <QApplication>
#include <thread>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("quiltra-puntodeventa");
    QApplication::setWindowIcon(applicationIcon());

    MainWindow window;
    window.setWindowTitle("Quiltra - Punto de Venta - Versión 0.006");
    window.show();

    QtPrompts prompts(&window);
    setPrompts(&prompts);
    setSettings(loadSettings(settingsPath()));

    const auto appendLogText = [&window](std::string_view text) { window.appendLogText(text); };
    StartUpSteps steps;
    steps.openDatabases = [] { openDatabases(); };
    steps.loadNumberFormat = [] { currentNumberFormat = loadNumberFormat(); };
    steps.createBoldFont = [] { boldFont(); };
    steps.loadItems = [] { installItemCatalog(loadItems()); };
    steps.rebuildItemImages = [] { rebuildItemImages(); };
    steps.loadClientes = [] { clientList = loadClientes(); };
    steps.loadPriceLists = [] { reloadPriceLists(); };
    steps.appendLogText = appendLogText;
    steps.promptForToken = [&] {
        promptForToken(TokenCheckUi{appendLogText, [&window] { return askForToken(&window); }});
    };
    steps.buildMainUi = [&window] { window.buildMainUi(); };
    steps.startWorker = [] { std::thread(workerMain).detach(); };
    steps.startUiTimer = [&window] { window.startPump(1000); };
    startUp(steps);

    const int status = QApplication::exec();
    // The worker is never joined: end here before global destructors run under its feet.
    endProcess(status);
}
