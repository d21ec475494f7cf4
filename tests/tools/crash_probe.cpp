// The program's own synchronisation and save paths without a window, for the crash script:
// started in a workspace, killed with SIGKILL at random moments, started again.
//   crash_probe sync URL TOKEN   checks the token, then runs the worker for ever
//   crash_probe save URL TOKEN   saves quotations one after another, printing each id once
//                                saveQuotation has returned
// With CRASH_PROBE_KILL_AT=table:N in the environment the probe kills itself (SIGKILL) as the
// Nth row is written into that table, on any connection: a kill point that no timing picks.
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

#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>

namespace {

std::string killTable;
long killAtRow = 0;
std::atomic<long> rowsWritten{0};

void countRow(void*, int, const char*, const char* table, sqlite3_int64) {
    if (killTable == table && ++rowsWritten == killAtRow)
        std::raise(SIGKILL);
}

int watchConnection(sqlite3* db, char**, const sqlite3_api_routines*) {
    sqlite3_update_hook(db, countRow, nullptr);
    return SQLITE_OK;
}

// Every connection opened from here on is watched.
void armKillPoint() {
    const char* killAt = std::getenv("CRASH_PROBE_KILL_AT");
    if (!killAt)
        return;
    const std::string text = killAt;
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        return;
    killTable = text.substr(0, colon);
    killAtRow = std::atol(text.c_str() + colon + 1);
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&watchConnection));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    armKillPoint();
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
