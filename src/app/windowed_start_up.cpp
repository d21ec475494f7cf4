#include "app/windowed_start_up.h"

#include "gui/item_images.h"
#include "gui/main_window.h"
#include "gui/program_icons.h"
#include "store/catalog_store.h"
#include "store/client_store.h"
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
    steps.loadItems = [] { installItemCatalog(loadItems()); };
    steps.rebuildItemImages = [] { rebuildItemImages(); };
    steps.loadClientes = [] { clientList = loadClientes(); };
    steps.loadPriceLists = [] { reloadPriceLists(); };
    steps.appendLogText = appendLogText;
    steps.promptForToken = [appendLogText, askForToken = std::move(askForToken)] {
        promptForToken(TokenCheckUi{appendLogText, askForToken});
    };
    steps.buildMainUi = [&window] { window.buildMainUi(); };
    steps.startWorker = std::move(startWorker);
    steps.startUiTimer = [&window] { window.startPump(1000); };
    return steps;
}
