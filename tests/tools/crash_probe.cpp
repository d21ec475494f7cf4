// The program's own synchronisation and save paths without a window, for the crash script:
// started in a workspace, killed with SIGKILL at random moments, started again.
//   crash_probe sync URL TOKEN   checks the token, then runs the worker for ever
//   crash_probe save URL TOKEN   saves quotations one after another, printing each id once
//                                saveQuotation has returned
#include "core/instance_lock.h"
#include "core/settings.h"
#include "core/workspace.h"
#include "counter/save_quotation.h"
#include "platform/recording_clipboard.h"
#include "platform/recording_prompts.h"
#include "platform/secret_protection_sodium.h"
#include "store/account_store.h"
#include "store/catalog_store.h"
#include "store/client_store.h"
#include "store/config_store.h"
#include "store/database.h"
#include "support/catalogue.h"
#include "sync/token_check.h"
#include "sync/worker.h"

#include <cstdio>
#include <ctime>
#include <random>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    const std::string mode = argv[1];
    SodiumSecretProtection protection(SodiumSecretProtection::defaultKeyPath());
    setSecretProtection(&protection);
    acquireInstanceLock();
    createWorkspace();
    Settings s = defaultSettings();
    s.serviceBaseUrl = argv[2];
    setSettings(s);
    if (!openDatabases())
        return 1;
    if (readToken().empty())
        writeToken(argv[3]);
    RecordingPrompts prompts;
    setPrompts(&prompts);
    if (checkToken(true, TokenCheckUi{[](std::string_view) {}, [] { return std::string(); }}) !=
        TokenValid)
        return 1;
    std::printf("listo\n");
    std::fflush(stdout);
    if (mode == "sync")
        workerMain();
    if (mode != "save")
        return 2;

    putCatalogue(loadItems());
    putStoredPriceLists();
    currentNumberFormat = loadNumberFormat();
    if (itemCatalog.items.empty() || priceLists.empty())
        return 1;
    RecordingDocumentOpener documents;
    LocalIdentities identities;
    const CounterDesk desk{prompts,
                           documents,
                           identities,
                           [](int32_t) {},
                           [](std::string_view) {},
                           [](int32_t, int32_t) {}};
    std::mt19937 random(std::random_device{}());
    for (;;) {
        EditorContents contents;
        contents.header.titulo = "Prueba de caída";
        contents.header.priceListTitle = priceLists[random() % priceLists.size()].titulo;
        for (int line = 0; line < 3; ++line)
            contents.rows.push_back(
                {itemCatalog.items[random() % itemCatalog.items.size()].id, 1 + line});
        Cotizacion quotation;
        saveQuotation(quotation, contents, std::time(nullptr), desk);
        std::printf("guardada %ld\n", static_cast<long>(quotation.id));
        std::fflush(stdout);
    }
}
