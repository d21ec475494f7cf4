#include "store/database.h"

#include "core/task_queue.h"

#include "core/activity_log.h"
#include "core/disk_health.h"
#include "core/process_exit.h"
#include "core/workspace.h"
#include "platform/prompts.h"
#include "store/inbox_store.h"
#include "store/migrations.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <tuple>
#include <unordered_map>

namespace {

std::mutex pathsMutex;
std::string mainPath;
std::string inboxPath;
std::atomic<uint64_t> generation{0};

// One thread's connection to one file, reopened when openDatabases names other files.
struct Connection {
    sqlite3* db = nullptr;
    uint64_t generation = 0;
    std::unordered_map<std::string, sqlite3_stmt*> cache;

    void close() {
        for (auto& [sql, stmt] : cache)
            sqlite3_finalize(stmt);
        cache.clear();
        if (db)
            sqlite3_close_v2(db);
        db = nullptr;
    }
    ~Connection() { close(); }
};

thread_local Connection mainConnection;
thread_local Connection inboxConnection;

sqlite3* openFile(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        // The handle still carries the reason; statements on it fail and say so.
        std::fprintf(stderr, "No se pudo abrir la base %s: %s\n", path.c_str(),
                     db ? sqlite3_errmsg(db) : "sin memoria");
        logMessage("ERROR: No se pudo abrir la base " + path + "\r\n");
    }
    // The other thread's bulk write holds the write lock for a moment; wait instead of failing.
    sqlite3_busy_timeout(db, 15000);
    return db;
}

sqlite3* connection(Connection& c, bool inbox) {
    const uint64_t current = generation.load();
    if (c.db && c.generation == current)
        return c.db;
    c.close();
    std::string path;
    {
        std::lock_guard lock(pathsMutex);
        path = inbox ? inboxPath : mainPath;
    }
    c.db = openFile(path);
    c.generation = current;
    return c.db;
}

Connection& connectionOf(sqlite3* db) {
    return db == inboxConnection.db ? inboxConnection : mainConnection;
}

// The file a connection writes, as the log names it.
std::string placeOf(sqlite3* db) {
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    return file && *file ? std::filesystem::path(file).filename().string() : "la base de datos";
}

// An I/O error that only a write meets: the disk, not the file's contents, refused.
bool isWriteIoError(int extended) {
    return extended == SQLITE_IOERR_WRITE || extended == SQLITE_IOERR_FSYNC ||
           extended == SQLITE_IOERR_DIR_FSYNC || extended == SQLITE_IOERR_TRUNCATE ||
           extended == SQLITE_IOERR_SHMSIZE;
}

// A failure that means the disk refused to write is told; a write that reached the disk (a
// statement in autocommit, or a commit) ends a refusal of that file.
void noteWriteOutcome(sqlite3* db, int rc, bool writes) {
    if (rc == SQLITE_DONE || rc == SQLITE_OK) {
        if (writes && anyDiskRefusal() && sqlite3_get_autocommit(db))
            noteDiskWritten(placeOf(db));
        return;
    }
    const int primary = rc & 0xff;
    if (primary == SQLITE_FULL) {
        noteDiskRefused(DiskFull, placeOf(db), sqlite3_errmsg(db));
        return;
    }
    if (primary != SQLITE_IOERR)
        return;
    if (writes || isWriteIoError(sqlite3_extended_errcode(db)))
        noteDiskRefused(troubleOfErrno(sqlite3_system_errno(db)), placeOf(db), sqlite3_errmsg(db));
}

// Ends this thread's transaction, which a failed write may have ended already.
void rollbackIfOpen(sqlite3* db) {
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void printPrepareError(sqlite3* db) {
    std::fprintf(stderr, "Failed to prepare statement: %s\n", sqlite3_errmsg(db));
}

} // namespace

bool openDatabases() {
    return openDatabasesIn(dataDir());
}

bool openDatabasesIn(const std::string& directory) {
    return openDatabasesWith(directory, mainMigrations(), inboxMigrations());
}

namespace {
// Ends the start when a file cannot be brought to this build's version; nothing is written
// to a file this build does not know.
void stopUnless(const std::string& fileName, const MigrationOutcome& outcome) {
    const std::string reason = migrationStopReason(fileName, outcome);
    if (reason.empty())
        return;
    logMessage("ERROR: " + reason + "\r\n");
    // Started from the desktop menu, a window that never shows would say nothing.
    prompts().message("Error", reason, PromptIcon::Error);
    exitWithReason(1, reason);
}

// False when the disk refused the steps or the copy before them (full, or failing to write):
// nothing changed, core/disk_health tells why, and opening again with room goes on.
bool bringUpToDate(sqlite3* db, const std::string& fileName,
                   const std::vector<MigrationStep>& steps) {
    if (sqlite3_exec(db, "PRAGMA journal_mode=WAL;", nullptr, nullptr, nullptr) != SQLITE_OK)
        std::printf("Error Journal Mode\n");
    const MigrationOutcome outcome = migrateStore(db, steps);
    const bool notDone =
        outcome.kind == MigrationOutcome::Failed || outcome.kind == MigrationOutcome::BackupFailed;
    const int primary = outcome.code & 0xff;
    if (notDone && (primary == SQLITE_FULL || isWriteIoError(outcome.code))) {
        noteDiskRefused(primary == SQLITE_FULL ? DiskFull : DiskFailing, fileName, outcome.error);
        return false;
    }
    stopUnless(fileName, outcome);
    if (outcome.kind == MigrationOutcome::Migrated && anyDiskRefusal())
        noteDiskWritten(fileName);
    // A new file has nothing to tell.
    if (outcome.kind == MigrationOutcome::Migrated && !outcome.backupPath.empty())
        logMessage("La base " + fileName + " pasó de la versión " + std::to_string(outcome.from) +
                   " a la " + std::to_string(outcome.to) + " (copia en " + outcome.backupPath +
                   ")\r\n");
    if (sqlite3_exec(db, "PRAGMA optimize;", nullptr, nullptr, nullptr) != SQLITE_OK)
        std::printf("Error Optimize\n");
    return true;
}
} // namespace

bool openDatabasesWith(const std::string& directory, const std::vector<MigrationStep>& mainSteps,
                       const std::vector<MigrationStep>& inboxSteps) {
    sqlite3_config(SQLITE_CONFIG_SERIALIZED); // refused harmlessly once the library is in use
    {
        std::lock_guard lock(pathsMutex);
        mainPath = directory + "/" + "db.db";
        inboxPath = directory + "/" + "dbn.db";
    }
    ++generation;

    sqlite3* db = mainDb();
    sqlite3* inbox = inboxDb();
    // Both files are looked at before either is changed: a newer build wrote both.
    for (auto [file, handle, steps] :
         {std::tuple{"db.db", db, &mainSteps}, std::tuple{"dbn.db", inbox, &inboxSteps}}) {
        const int version = storeVersion(handle);
        if (version > static_cast<int>(steps->size()))
            stopUnless(
                file,
                MigrationOutcome{
                    MigrationOutcome::Newer, version, static_cast<int>(steps->size()), {}, {}});
    }
    std::printf("Limpiando la estantería\n");
    const bool mainDone = bringUpToDate(db, "db.db", mainSteps);
    std::printf("Acomodando la estantería\n");
    const bool inboxDone = bringUpToDate(inbox, "dbn.db", inboxSteps);
    recountNotificaciones();
    return mainDone && inboxDone;
}

sqlite3* mainDb() {
    return connection(mainConnection, false);
}
sqlite3* inboxDb() {
    return connection(inboxConnection, true);
}

Statement::Statement(sqlite3* db, std::string_view sql) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
    }
}

Statement::~Statement() {
    if (owned_)
        sqlite3_finalize(stmt_);
}

int Statement::bind(int index, int32_t value) {
    return sqlite3_bind_int(stmt_, index, value);
}
int Statement::bindInt64(int index, int64_t value) {
    return sqlite3_bind_int64(stmt_, index, value);
}
int Statement::bind(int index, double value) {
    return sqlite3_bind_double(stmt_, index, value);
}
int Statement::bind(int index, std::string_view text) {
    return sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                             SQLITE_TRANSIENT);
}
int Statement::step() {
    if (!stmt_)
        return SQLITE_MISUSE;
    const int rc = sqlite3_step(stmt_);
    if (rc != SQLITE_ROW)
        noteWriteOutcome(sqlite3_db_handle(stmt_), rc, !sqlite3_stmt_readonly(stmt_));
    return rc;
}

int32_t Statement::columnInt(int index) const {
    return index < 0 ? 0 : sqlite3_column_int(stmt_, index);
}
int64_t Statement::columnInt64(int index) const {
    return index < 0 ? 0 : sqlite3_column_int64(stmt_, index);
}
double Statement::columnDouble(int index) const {
    return index < 0 ? 0.0 : sqlite3_column_double(stmt_, index);
}
std::string Statement::columnText(int index) const {
    return columnString(stmt_, index);
}

CachedStatement::CachedStatement(sqlite3* db, const char* sql)
    : Statement([&]() -> sqlite3_stmt* {
          auto& cache = connectionOf(db).cache;
          if (auto found = cache.find(sql); found != cache.end())
              return found->second;
          sqlite3_stmt* stmt = nullptr;
          if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
              sqlite3_finalize(stmt);
              return nullptr;
          }
          cache.emplace(sql, stmt);
          return stmt;
      }()) {}

CachedStatement::~CachedStatement() {
    if (get()) {
        sqlite3_reset(get());
        sqlite3_clear_bindings(get());
    }
}

bool tableExists(sqlite3* db, const char* table) {
    char sql[256];
    std::snprintf(sql, sizeof sql,
                  "SELECT name FROM sqlite_master WHERE type='table' AND name='%s';", table);
    Statement statement(db, sql);
    if (!statement.ok()) {
        printPrepareError(db);
        return false;
    }
    const int rc = statement.step();
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        std::fprintf(stderr, "Failed to execute statement: %s\n", sqlite3_errmsg(db));
    return false;
}

int columnIndex(sqlite3_stmt* stmt, const char* name) {
    const int count = sqlite3_column_count(stmt);
    for (int i = 0; i < count; ++i) {
        const char* column = sqlite3_column_name(stmt, i);
        if (column && std::string_view(column) == name)
            return i;
    }
    logMessage("ERROR COLUMNA INEXISTENTE\n");
    logMessage(std::string(name) + "\n");
    return -1;
}

std::string columnString(sqlite3_stmt* stmt, int column) {
    if (column < 0)
        return {};
    const auto* text = sqlite3_column_text(stmt, column);
    if (!text)
        return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
}

bool execStatement(sqlite3* db, const std::string& sql) {
    Statement statement(db, sql);
    if (!statement.ok()) {
        printPrepareError(db);
        return false;
    }
    if (statement.step() != SQLITE_DONE) {
        logMessage("ERROR: DB 89\n");
        exitWithReason(0, std::string("ERROR: DB 89: ") + sqlite3_errmsg(db));
    }
    return true;
}

bool execStatementInt(sqlite3* db, const char* sql, int32_t value) {
    Statement statement(db, sql);
    if (!statement.ok()) {
        printPrepareError(db);
        return false;
    }
    if (statement.bind(1, value) != SQLITE_OK) {
        std::fprintf(stderr, "Failed to bind name: %s\n", sqlite3_errmsg(db));
        return false;
    }
    if (statement.step() != SQLITE_DONE) {
        logMessage("ERROR: DB 78\n");
        return false;
    }
    return true;
}

void beginTransaction() {
    holdUiTasks();
    execStatement(mainDb(), "begin");
}
bool endTransaction() {
    sqlite3* db = mainDb();
    const int rc = sqlite3_exec(db, "end", nullptr, nullptr, nullptr);
    noteWriteOutcome(db, rc, true);
    if (rc != SQLITE_OK) {
        // A full disk refuses the commit: nothing of it stays, nor the tasks that announced it.
        std::fprintf(stderr, "No se pudo terminar la transacción: %s\n", sqlite3_errmsg(db));
        rollbackIfOpen(db);
        dropHeldUiTasks();
        return false;
    }
    releaseUiTasks();
    return true;
}
void rollbackTransaction() {
    // A refused write may have rolled it back already.
    rollbackIfOpen(mainDb());
    dropHeldUiTasks();
}

namespace {
constexpr int bulkWriteCacheKiB = 64 * 1024;

int cacheSize(sqlite3* db) {
    Statement size(db, "PRAGMA cache_size");
    return size.step() == SQLITE_ROW ? size.columnInt(0) : -2000;
}
} // namespace

BulkWriteCache::BulkWriteCache() : previous_(cacheSize(mainDb())) {
    execStatement(mainDb(), "PRAGMA cache_size=-" + std::to_string(bulkWriteCacheKiB));
}

BulkWriteCache::~BulkWriteCache() {
    execStatement(mainDb(), "PRAGMA cache_size=" + std::to_string(previous_));
}

ReadTransaction::ReadTransaction(sqlite3* db)
    : db_(db), open_(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {}

ReadTransaction::~ReadTransaction() {
    if (open_)
        sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
}

AtomicWrite::AtomicWrite(sqlite3* db)
    : db_(db), outermost_(sqlite3_get_autocommit(db) != 0),
      open_(sqlite3_exec(db, "SAVEPOINT atomic_write", nullptr, nullptr, nullptr) == SQLITE_OK) {}

AtomicWrite::~AtomicWrite() {
    if (!open_)
        return;
    sqlite3_exec(db_, "ROLLBACK TO atomic_write", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "RELEASE atomic_write", nullptr, nullptr, nullptr);
    // A commit the disk refused can leave the transaction open: it must not swallow later writes.
    if (outermost_)
        rollbackIfOpen(db_);
}

bool AtomicWrite::commit() {
    if (!open_)
        return false;
    const int rc = sqlite3_exec(db_, "RELEASE atomic_write", nullptr, nullptr, nullptr);
    noteWriteOutcome(db_, rc, true);
    if (rc != SQLITE_OK)
        return false; // the destructor rolls back what is left of it
    open_ = false;
    return true;
}
