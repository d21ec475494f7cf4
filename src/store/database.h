#pragma once

#include <cstdint>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

struct MigrationStep;

// Both database files live in the data directory. Every thread gets its own connection to
// each file, so that a transaction of one thread never swallows statements of the other.

// Opens both files in the data directory and brings their schema up to date; false when the
// disk refused part of it (core/disk_health tells why): opened again with room, it completes.
bool openDatabases();
// The same for another directory (tests, tools).
bool openDatabasesIn(const std::string& directory);
// The same with other lists of migrations (tests). A store of a newer version than its list,
// or one that cannot be brought to it, ends the process with the reason; the file is left as
// it was.
bool openDatabasesWith(const std::string& directory, const std::vector<MigrationStep>& mainSteps,
                       const std::vector<MigrationStep>& inboxSteps);

// This thread's connection to "db.db" / "dbn.db", opened on first use.
sqlite3* mainDb();
sqlite3* inboxDb();

// A compiled statement, released on every path. A step the disk refuses (no room, or the
// device failing) is told through core/disk_health; a write that reaches the disk ends that.
class Statement {
  public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }

    int bind(int index, int32_t value);
    int bindInt64(int index, int64_t value);
    int bind(int index, double value);
    int bind(int index, std::string_view text);
    int step();

    // Reads of a result column; position -1 (a missing column) reads as empty or zero.
    int32_t columnInt(int index) const;
    int64_t columnInt64(int index) const;
    double columnDouble(int index) const;
    std::string columnText(int index) const;

  protected:
    explicit Statement(sqlite3_stmt* borrowed) : stmt_(borrowed), owned_(false) {}

  private:
    sqlite3_stmt* stmt_ = nullptr;
    bool owned_ = true;
};

// A statement compiled once per connection and kept; reset and unbound when this ends. Used
// on the bulk paths where compiling per row would dominate.
class CachedStatement : public Statement {
  public:
    CachedStatement(sqlite3* db, const char* sql);
    ~CachedStatement();
};

bool tableExists(sqlite3* db, const char* table);
// Position of the first result column named exactly so; -1 (and two log lines) when none.
int columnIndex(sqlite3_stmt* stmt, const char* name);
std::string columnString(sqlite3_stmt* stmt, int column);

// Compile, step once, release. A failing step ends the process.
bool execStatement(sqlite3* db, const std::string& sql);
bool execStatementInt(sqlite3* db, const char* sql, int32_t value);

// Bulk writes of the worker on this thread's main connection. A commit the disk refuses is
// rolled back with the UI tasks that announced it, and gives false.
void beginTransaction();
bool endTransaction();
// Undoes what was written since beginTransaction, and drops the UI tasks that announced it.
void rollbackTransaction();

// While it lives, this thread's main connection keeps a larger page cache: a catalogue-sized
// write touches the price index all over, and the default cache spills it to disk again and
// again. The memory is given back at the end.
class BulkWriteCache {
  public:
    BulkWriteCache();
    ~BulkWriteCache();
    BulkWriteCache(const BulkWriteCache&) = delete;
    BulkWriteCache& operator=(const BulkWriteCache&) = delete;

  private:
    int previous_ = 0;
};

// Reads made while it lives see the store as it stood at their first read: no commit of another
// connection comes between them.
class ReadTransaction {
  public:
    explicit ReadTransaction(sqlite3* db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

  private:
    sqlite3* db_;
    bool open_;
};

// A write of several statements that commits whole or not at all. Nests inside a transaction
// that the caller already holds.
class AtomicWrite {
  public:
    explicit AtomicWrite(sqlite3* db);
    ~AtomicWrite(); // rolls back unless committed
    AtomicWrite(const AtomicWrite&) = delete;
    AtomicWrite& operator=(const AtomicWrite&) = delete;
    bool commit();

  private:
    sqlite3* db_;
    bool outermost_;
    bool open_;
};
