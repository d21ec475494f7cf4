#include "store/account_store.h"

#include "core/activity_log.h"
#include "platform/secret_protection.h"
#include "store/database.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>

namespace {

std::optional<std::string> readStoredToken() {
    sqlite3* db = mainDb();
    Statement statement(db, "SELECT token FROM user");
    if (!statement.ok()) {
        std::fprintf(stderr, "Failed to prepare statement: %s\n", sqlite3_errmsg(db));
        return std::nullopt;
    }
    const int rc = statement.step();
    if (rc == SQLITE_ROW)
        return statement.columnText(0);
    if (rc != SQLITE_DONE)
        std::fprintf(stderr, "Error executing query: %s\n", sqlite3_errmsg(db));
    return std::nullopt;
}

std::mutex sessionMutex;
// A token accepted while the key could not be written: kept for this run only.
std::optional<std::string> sessionToken;
std::string sessionReason;

// Every trouble with the key is told alike: on standard error, for whoever supports the
// counter, and in the log, for the person at it.
void reportKeyTrouble(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    logMessage(what + "\r\n");
}

// Set while an earlier token may still be readable on disk: the checkpoint that overwrites it
// could not run (a reader held the log), and is tried again at the next reading of the token.
std::atomic<bool> scrubPending{false};

// Copies the log into the database and empties it, so that the old page images go.
bool checkpointWhole(sqlite3* db) {
    int logFrames = -1;
    int copiedFrames = -1;
    const int result = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE,
                                                 &logFrames, &copiedFrames);
    return result == SQLITE_OK && logFrames == copiedFrames;
}

void scrubEarlierToken(sqlite3* db) {
    if (checkpointWhole(db)) {
        scrubPending = false;
        return;
    }
    if (!scrubPending.exchange(true))
        reportKeyTrouble("El token anterior todavía puede leerse en el disco: se borrará en "
                         "cuanto la base de datos esté libre.");
}

// Writes the stored token; secure deletion and a truncating checkpoint leave no earlier value
// readable in db.db or db.db-wal.
bool storeTokenColumn(const std::string& value) {
    sqlite3* db = mainDb();
    // Pragmas answer with a row; their outcome changes nothing here.
    sqlite3_exec(db, "PRAGMA secure_delete=ON", nullptr, nullptr, nullptr);
    Statement statement(db, "UPDATE user SET token = ? ;");
    bool stored = false;
    if (!statement.ok()) {
        std::fprintf(stderr, "Failed to prepare statement: %s\n", sqlite3_errmsg(db));
    } else if (statement.bind(1, value) != SQLITE_OK) {
        std::fprintf(stderr, "Failed to bind name: %s\n", sqlite3_errmsg(db));
    } else if (statement.step() != SQLITE_DONE) {
        logMessage("ERROR: DB 45\n");
    } else {
        stored = true;
    }
    scrubEarlierToken(db);
    sqlite3_exec(db, "PRAGMA secure_delete=OFF", nullptr, nullptr, nullptr);
    return stored;
}

} // namespace

std::string readToken() {
    if (scrubPending)
        scrubEarlierToken(mainDb());
    {
        std::lock_guard lock(sessionMutex);
        if (sessionToken)
            return *sessionToken;
    }
    const auto stored = readStoredToken();
    if (!stored)
        return {};
    // A plain stored value is the token itself (an earlier version stored it so).
    if (auto plain = secretProtection().unprotect(*stored))
        return std::move(*plain);
    const std::string why = secretProtection().lastFailure();
    reportKeyTrouble("No se pudo leer el token guardado (" +
                     (why.empty() ? std::string("¿la clave que lo protege se perdió?") : why) +
                     "): hay que ingresarlo otra vez.");
    return {};
}

void protectStoredToken() {
    const auto stored = readStoredToken();
    if (stored && !stored->empty() && !secretProtection().isProtected(*stored))
        writeToken(*stored);
}

TokenWrite writeToken(const std::string& token) {
    const auto protectedToken = secretProtection().protect(token);
    const std::string why = secretProtection().lastFailure();
    const auto keepForThisRun = [&](const std::string& reason) {
        {
            std::lock_guard lock(sessionMutex);
            sessionToken = token;
            sessionReason = reason;
        }
        reportKeyTrouble("El token no se puede guardar protegido (" + reason +
                         "): se usará sólo mientras el programa esté abierto.");
        return TokenWrite::KeptForThisRun;
    };
    if (!protectedToken) {
        // Never in the clear on disk: this run keeps it in memory, and a plain one stored by
        // an earlier version is erased.
        storeTokenColumn("");
        return keepForThisRun(why.empty() ? "no hay cómo protegerlo" : why);
    }
    if (!why.empty()) // a damaged key was replaced by a new one
        reportKeyTrouble("Se reemplazó la clave del token: " + why + ".");
    forgetTokenKeptForThisRun();
    if (!storeTokenColumn(*protectedToken))
        return keepForThisRun("la base de datos no lo guardó");
    return TokenWrite::Stored;
}

std::optional<std::string> tokenKeptForThisRunBecause() {
    std::lock_guard lock(sessionMutex);
    if (!sessionToken)
        return std::nullopt;
    return sessionReason;
}

void forgetTokenKeptForThisRun() {
    std::lock_guard lock(sessionMutex);
    sessionToken.reset();
    sessionReason.clear();
}

int32_t readIddinamico() {
    sqlite3* db = mainDb();
    Statement statement(db, "SELECT iddinamico FROM user");
    if (!statement.ok()) {
        std::fprintf(stderr, "Failed to prepare statement: %s\n", sqlite3_errmsg(db));
        return -1;
    }
    const int rc = statement.step();
    if (rc == SQLITE_ROW)
        return statement.columnInt(0);
    if (rc != SQLITE_DONE)
        std::fprintf(stderr, "Error executing query: %s\n", sqlite3_errmsg(db));
    return -1;
}

void writeIddinamico(int32_t iddinamico) {
    // Not written (a full disk): the next token check asks for it again.
    Statement update(mainDb(), "UPDATE user SET iddinamico=?");
    update.bind(1, iddinamico);
    if (update.step() != SQLITE_DONE)
        logMessage("ERROR: DB 89\n");
}
