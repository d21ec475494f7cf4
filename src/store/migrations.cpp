/*
 * Brings a SQLite file from the schema version in its user_version up to the length of a list of
 * steps. migrateStore reads the version, copies a file that already holds something, then runs the
 * missing steps and writes the new number in one transaction. A step reports failure by returning
 * false with SQLite's text in error; that text travels in the outcome to migrationStopReason,
 * which turns it into a sentence for the person. The connection must not be inside a transaction
 * already, because BEGIN IMMEDIATE fails there.
 */
#include "store/migrations.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// Touches error only on failure, so a caller can test it for text afterwards. sql may hold several
// statements; the first that fails ends the run.
bool exec(sqlite3* db, const std::string& sql, std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    // SQLite may have no memory for a message of its own, hence the fallback. The text is copied
    // into error before sqlite3_free releases it.
    error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// A false answer also covers a query that could not be compiled or run, so it does not prove the
// row is absent. SQLITE_STATIC makes SQLite keep the caller's pointers instead of copying the
// text; that holds because the statement is finalized before this returns.
bool hasRow(sqlite3* db, const char* sql, const char* a, const char* b = nullptr) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    sqlite3_bind_text(stmt, 1, a, -1, SQLITE_STATIC);
    if (b)
        sqlite3_bind_text(stmt, 2, b, -1, SQLITE_STATIC);
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return found;
}

bool hasTable(sqlite3* db, const char* table) {
    return hasRow(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", table);
}

bool hasColumn(sqlite3* db, const char* table, const char* column) {
    return hasRow(db, "SELECT 1 FROM pragma_table_info(?) WHERE name=?", table, column);
}

// The schema of the builds from before versions were recorded, as they left it. Their stores
// come here too, so every statement keeps what they hold and only adds what is missing.
const char* const mainSchemaVersion1[] = {
    "CREATE TABLE IF NOT EXISTS configuracion (var TEXT PRIMARY KEY,value TEXT)",
    "CREATE TABLE IF NOT EXISTS clientes (id INTEGER PRIMARY KEY,tipodoc TEXT,tiporesponsable "
    "TEXT,numdoc TEXT,nombre TEXT,alias TEXT,direccion TEXT,dataextra TEXT,fecha "
    "INTEGER,tipocobro INTEGER)",
    "CREATE TABLE IF NOT EXISTS cotizaciones (id INTEGER PRIMARY KEY,reservado INTEGER,fecha "
    "INTEGER,titulo TEXT,tipodoc TEXT,tiporesponsable TEXT,numdoc TEXT,nombre TEXT,direccion "
    "TEXT,dataextra TEXT,idfactura INTEGER,snfactura TEXT,nitems INTEGER,lineas "
    "INTEGER,importe INTEGER,tipocobro INTEGER,incompleta INTEGER)",
    "CREATE TABLE IF NOT EXISTS cotizacioneslocales (id INTEGER PRIMARY KEY,reservado "
    "INTEGER,fecha INTEGER,titulo TEXT,tipodoc TEXT,tiporesponsable TEXT,numdoc TEXT,nombre "
    "TEXT,direccion TEXT,dataextra TEXT,idfactura INTEGER,snfactura TEXT,nitems "
    "INTEGER,lineas INTEGER,importe INTEGER,tipocobro INTEGER,incompleta INTEGER)",
    "CREATE TABLE IF NOT EXISTS cotizacionitems (id INTEGER PRIMARY KEY,idcotizacion "
    "INTEGER,iditem INTEGER,codigo TEXT,titulo TEXT,cant INTEGER,preciou DOUBLE,ivap "
    "DOUBLE,descuento DOUBLE)",
    "CREATE TABLE IF NOT EXISTS cotizacionlocalitems (id INTEGER PRIMARY KEY,idcotizacion "
    "INTEGER,iditem INTEGER,codigo TEXT,titulo TEXT,cant INTEGER,preciou DOUBLE,ivap "
    "DOUBLE,descuento DOUBLE)",
    "CREATE TABLE IF NOT EXISTS items (id INTEGER PRIMARY KEY,codigo TEXT,titulo TEXT,stock "
    "INTEGER,ivap REAL,detalle TEXT,buscables TEXT,barcode TEXT)",
    "CREATE TABLE IF NOT EXISTS tiposdecobro (id INTEGER PRIMARY KEY,titulo TEXT)",
    "CREATE TABLE IF NOT EXISTS tarifas (iditem INTEGER,idtipodecobro INTEGER,precio DOUBLE)",
    "CREATE UNIQUE INDEX IF NOT EXISTS mindex ON tarifas (iditem, idtipodecobro)",
    // Quotations whose last "facturar" got no usable answer: the service may have invoiced
    // them, so they are asked about before anything else is done with them. enviada (seconds
    // since 1970) and limite (seconds) say until when the request may still be running.
    "CREATE TABLE IF NOT EXISTS facturasdudosas (idcotizacion INTEGER PRIMARY KEY,enviada "
    "INTEGER,limite INTEGER)",
    // New quotations whose "sendNewCotizacion" got no usable answer, with what identifies the
    // record sent: the service may hold them under an id never heard here.
    "CREATE TABLE IF NOT EXISTS cotizacionesdudosas (idlocal INTEGER PRIMARY KEY,fecha "
    "INTEGER,titulo TEXT,nombre TEXT,numdoc TEXT,lineas TEXT)",
    // Local quotations the service turned out to hold, with its id: an editor that still shows
    // the local id saves to the service's copy.
    "CREATE TABLE IF NOT EXISTS cotizacionesadoptadas (idlocal INTEGER PRIMARY KEY,id INTEGER)",
};

// The user table stands apart from the list because its creation must be followed by its row with
// id 1. A store that already has the table keeps the row it holds and gets no second insert.
bool mainToVersion1(sqlite3* db, std::string& error) {
    if (!hasTable(db, "user") &&
        !(exec(db, "CREATE TABLE user (id INTEGER PRIMARY KEY,iddinamico INTEGER,token TEXT)",
               error) &&
          exec(db, "INSERT INTO user(id,iddinamico,token) VALUES(1,0,'')", error)))
        return false;
    // IF NOT EXISTS leaves an existing table alone even when its columns differ, so the columns
    // are checked separately afterwards. That check must come second: ALTER TABLE needs
    // facturasdudosas to exist. In a new file it finds both columns and changes nothing.
    for (const char* sql : mainSchemaVersion1)
        if (!exec(db, sql, error))
            return false;
    // Stores made before these columns existed.
    for (const char* column : {"enviada", "limite"})
        if (!hasColumn(db, "facturasdudosas", column) &&
            !exec(db, std::string("ALTER TABLE facturasdudosas ADD COLUMN ") + column + " INTEGER",
                  error))
            return false;
    return true;
}

// Changes to quotations of the service that the service did not take when they were saved: the
// work waits under a local id, with what the service's copy was when it was saved over.
bool mainToVersion2(sqlite3* db, std::string& error) {
    return exec(db,
                "CREATE TABLE IF NOT EXISTS cambiossinenviar (idlocal INTEGER PRIMARY KEY,id "
                "INTEGER,cabecera TEXT,lineas TEXT,entera INTEGER)",
                error);
}

// The presence of entrada stands for both tables: when it is there, nothing is created.
bool inboxToVersion1(sqlite3* db, std::string& error) {
    if (hasTable(db, "entrada"))
        return true;
    return exec(db,
                "CREATE TABLE entrada (id INTEGER PRIMARY KEY,fecha INTEGER,notificacion "
                "TEXT,datalong INTEGER,datastring TEXT)",
                error) &&
           exec(db,
                "CREATE TABLE salida (id INTEGER PRIMARY KEY,fecha INTEGER,notificacion "
                "TEXT,datalong INTEGER,datastring TEXT)",
                error);
}

// Only a first step that ends with SQLITE_DONE counts as empty. An error gives false, so a file in
// doubt is treated as one with contents and migrateStore tries to copy it.
bool isEmpty(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    // The result needs no check of its own: on failure stmt stays null, which the next line tests.
    sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master", -1, &stmt, nullptr);
    const bool empty = stmt && sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_finalize(stmt);
    return empty;
}

// A consistent copy of the whole file (with what its write-ahead log holds), written under a
// temporary name and renamed, so that a copy that exists is whole.
bool copyStore(sqlite3* db, const std::string& target, std::string& error, int& code) {
    const std::string partial = target + ".tmp";
    std::error_code ignored;
    // A partial file left by an interrupted run would otherwise be opened as the destination.
    // Having none to remove is no error.
    std::filesystem::remove(partial, ignored);
    sqlite3* copy = nullptr;
    int rc = sqlite3_open_v2(partial.c_str(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup* backup = sqlite3_backup_init(copy, "main", db, "main");
        if (backup) {
            sqlite3_backup_step(backup, -1);
            rc = sqlite3_backup_finish(backup);
        } else {
            // When the backup cannot start, SQLite leaves the reason in the destination
            // connection, not in the source.
            rc = sqlite3_errcode(copy);
        }
    }
    // The message and code belong to copy and must be read before it is closed. copy is null only
    // when SQLite could not allocate a connection, and then rc alone tells the reason.
    if (rc != SQLITE_OK) {
        error = copy ? sqlite3_errmsg(copy) : sqlite3_errstr(rc);
        code = copy ? sqlite3_extended_errcode(copy) : rc;
    }
    // Closing comes before the rename and the removal, so this connection no longer holds the file
    // under its temporary name. A null handle is accepted.
    sqlite3_close_v2(copy);
    if (rc == SQLITE_OK) {
        std::error_code renamed;
        // An earlier copy with the same target name is replaced.
        std::filesystem::rename(partial, target, renamed);
        if (!renamed)
            return true;
        error = renamed.message();
        // Errors of the file system are turned into SQLite codes, so the caller sees a full disk
        // the same way whether SQLite or the rename met it.
        code = renamed.value() == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    }
    std::filesystem::remove(partial, ignored);
    return false;
}

} // namespace

// The position is the version: steps[0] leads from 0 to 1 and steps[1] from 1 to 2, so this list
// stands for version 2. It is built on the first call and the reference stays valid afterwards.
const std::vector<MigrationStep>& mainMigrations() {
    static const std::vector<MigrationStep> steps = {
        {"el esquema de siempre", mainToVersion1},
        {"cambios sin enviar", mainToVersion2},
    };
    return steps;
}

const std::vector<MigrationStep>& inboxMigrations() {
    static const std::vector<MigrationStep> steps = {
        {"el esquema de siempre", inboxToVersion1},
    };
    return steps;
}

// SQLite gives 0 for a file that never set user_version, and 0 is a usable version here, so
// failure needs the separate value -1.
int storeVersion(sqlite3* db) {
    sqlite3_stmt* stmt = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        version = sqlite3_column_int(stmt, 0);
    sqlite3_finalize(stmt);
    return version;
}

// With two steps, a file at version 1 is copied to its .v1.bak, runs steps[1] and ends at 2. A new
// empty file starts at 0, skips the copy and runs both.
MigrationOutcome migrateStore(sqlite3* db, const std::vector<MigrationStep>& steps) {
    MigrationOutcome outcome;
    outcome.to = static_cast<int>(steps.size());
    outcome.from = storeVersion(db);
    if (outcome.from < 0) {
        outcome.kind = MigrationOutcome::Failed;
        outcome.error = sqlite3_errmsg(db);
        return outcome;
    }
    if (outcome.from > outcome.to) {
        outcome.kind = MigrationOutcome::Newer;
        return outcome;
    }
    // kind still has its initial value, UpToDate.
    if (outcome.from == outcome.to)
        return outcome;

    if (!isEmpty(db)) {
        const char* file = sqlite3_db_filename(db, "main");
        outcome.backupPath =
            std::string(file ? file : "") + ".v" + std::to_string(outcome.from) + ".bak";
        // A database in memory or a temporary one has an empty file name and so no place for a
        // copy; with contents to protect, it stops here before any step runs.
        if (!file || !*file || !copyStore(db, outcome.backupPath, outcome.error, outcome.code)) {
            outcome.kind = MigrationOutcome::BackupFailed;
            return outcome;
        }
    }

    // Set in advance, so each return below reports a failure unless the commit has succeeded.
    outcome.kind = MigrationOutcome::Failed;
    // IMMEDIATE takes the write lock at once: another writer makes this fail before any step has
    // run, not halfway through.
    if (!exec(db, "BEGIN IMMEDIATE", outcome.error)) {
        outcome.code = sqlite3_extended_errcode(db);
        return outcome;
    }
    bool done = true;
    for (int version = outcome.from; done && version < outcome.to; ++version) {
        done = steps[static_cast<size_t>(version)].apply(db, outcome.error);
        if (!done && outcome.error.empty())
            outcome.error =
                std::string("falló el paso ") + steps[static_cast<size_t>(version)].what;
    }
    // The new version commits with the steps, or neither does.
    if (done && exec(db, "PRAGMA user_version=" + std::to_string(outcome.to), outcome.error) &&
        exec(db, "COMMIT", outcome.error)) {
        outcome.kind = MigrationOutcome::Migrated;
        return outcome;
    }
    // Must be read before the ROLLBACK, which replaces the connection's last result.
    outcome.code = sqlite3_extended_errcode(db);
    // After some errors, such as a full disk, SQLite may already have rolled back by itself;
    // autocommit is then on again and there is nothing left to undo.
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return outcome;
}

std::string migrationStopReason(const std::string& fileName, const MigrationOutcome& outcome) {
    switch (outcome.kind) {
    case MigrationOutcome::UpToDate:
    case MigrationOutcome::Migrated:
        return {};
    case MigrationOutcome::Newer:
        return "La base " + fileName + " fue escrita por una versión más nueva de este programa " +
               "(versión " + std::to_string(outcome.from) + " de la base; esta versión conoce " +
               "hasta la " + std::to_string(outcome.to) +
               "). No se ha modificado. Instale la versión más nueva para seguir usándola.";
    case MigrationOutcome::BackupFailed:
        return "No se pudo hacer una copia de la base " + fileName + " antes de actualizarla (" +
               outcome.error + "). No se ha modificado.";
    case MigrationOutcome::Failed:
        break;
    }
    // Both kinds of Failed arrive here; a negative version means that not even user_version could
    // be read.
    if (outcome.from < 0)
        return "No se pudo leer la base " + fileName + " (" + outcome.error + ").";
    std::string reason = "No se pudo actualizar la base " + fileName + " de la versión " +
                         std::to_string(outcome.from) + " a la " + std::to_string(outcome.to) +
                         " (" + outcome.error + "). Quedó como estaba.";
    // The path is empty when the file was new. Otherwise the copy is complete, since a copy that
    // fails ends as BackupFailed.
    if (!outcome.backupPath.empty())
        reason += " Hay una copia en " + outcome.backupPath + ".";
    return reason;
}
