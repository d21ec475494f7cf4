#include "store/account_store.h"

#include "core/activity_log.h"
#include "platform/secret_protection.h"
#include "store/database.h"

#include <cstdio>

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

} // namespace

std::string readToken() {
    const auto stored = readStoredToken();
    if (!stored)
        return {};
    // A plain stored value is the token itself (an earlier version stored it so).
    if (auto plain = secretProtection().unprotect(*stored))
        return std::move(*plain);
    logMessage("No se pudo leer el token guardado (¿la clave que lo protege se perdió o está "
               "dañada?): hay que ingresarlo otra vez.\r\n");
    return {};
}

void protectStoredToken() {
    const auto stored = readStoredToken();
    if (stored && !stored->empty() && !secretProtection().isProtected(*stored))
        writeToken(*stored);
}

void writeToken(const std::string& token) {
    const auto protectedToken = secretProtection().protect(token);
    if (!protectedToken) {
        // Never fall back to storing the token in the clear.
        logMessage("ERROR: DB 45\n");
        return;
    }
    sqlite3* db = mainDb();
    Statement statement(db, "UPDATE user SET token = ? ;");
    if (!statement.ok()) {
        std::fprintf(stderr, "Failed to prepare statement: %s\n", sqlite3_errmsg(db));
        return;
    }
    if (statement.bind(1, *protectedToken) != SQLITE_OK) {
        std::fprintf(stderr, "Failed to bind name: %s\n", sqlite3_errmsg(db));
        return;
    }
    if (statement.step() != SQLITE_DONE)
        logMessage("ERROR: DB 45\n");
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
    execStatement(mainDb(), "UPDATE user SET iddinamico=" + std::to_string(iddinamico));
}
