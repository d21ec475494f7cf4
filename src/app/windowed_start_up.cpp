#include "app/windowed_start_up.h"

#include "gui/main_window.h"
#include "gui/program_icons.h"
#include "store/config_store.h"
#include "store/database.h"
#include "sync/token_check.h"

StartUpSteps windowedStartUpSteps(MainWindow& window, std::function<std::string()> askForToken,
                                  std::function<void()> startWorker) {
    const auto appendLogText = [&window](std::string_view text) { window.appendLogText(text); };
    StartUpSteps steps;
    steps.openDatabases = [] { openDatabases(); };
    steps.loadNumberFormat = [] { currentNumberFormat = loadNumberFormat(); };
    steps.createBoldFont = [] { boldFont(); };
    // The catalogue with its pictures and prices, and the clients, are read on the loader
    // thread like every reload: at a million items the window would otherwise wait seconds.
    steps.loadItems = [&window] { window.loadStoreApart(ReloadItemsAndTarifas); };
    steps.loadClientes = [&window] { window.loadStoreApart(ReloadClientes); };
    steps.appendLogText = appendLogText;
    steps.promptForToken = [appendLogText, askForToken = std::move(askForToken)] {
        promptForToken(TokenCheckUi{appendLogText, askForToken});
    };
    steps.buildMainUi = [&window] { window.buildMainUi(); };
    steps.startWorker = std::move(startWorker);
    // The first tick comes at once while the catalogue waits to be read: a second is half of
    // what a million items may take to become usable.
    steps.startUiTimer = [&window] { window.startPump(window.startUpLoadPending() ? 1 : 1000); };
    return steps;
}
