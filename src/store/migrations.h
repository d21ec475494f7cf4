#pragma once

#include <functional>
#include <sqlite3.h>
#include <string>
#include <vector>

// Each database file records in PRAGMA user_version which version of its schema it holds.
// Version 0 is a file that never had a version: either new and empty, or written by a build
// from before versions were recorded (whose schema is version 1; its step only completes it).
//
// A step takes a file from version i to i + 1, where i is its place in its file's list. To
// change a schema, append a step to the end of its list (never edit or reorder a step that has
// shipped): the new version is the list's length, and stores of any earlier version reach it.
struct MigrationStep {
    const char* what; // for the log
    // Runs inside the migration's transaction; false (with the reason in error) undoes all.
    std::function<bool(sqlite3* db, std::string& error)> apply;
};

const std::vector<MigrationStep>& mainMigrations();  // db.db
const std::vector<MigrationStep>& inboxMigrations(); // dbn.db

// The version a file holds; -1 when it cannot be read.
int storeVersion(sqlite3* db);

struct MigrationOutcome {
    enum Kind { UpToDate, Migrated, Newer, BackupFailed, Failed } kind = UpToDate;
    int from = 0;           // the version found
    int to = 0;             // the version of the steps given
    std::string backupPath; // the copy made before the steps ran, when one was made
    std::string error;
    int code = SQLITE_OK; // SQLite's extended result of what failed: a full disk waits for room
};

// Brings the file of db to the version of steps: a copy of the file is made beside it
// (file.v<from>.bak) unless it is new and empty, then every missing step runs in one
// transaction with the new version; a failing step leaves the file as it was. A file of a
// newer version is neither read further nor written.
MigrationOutcome migrateStore(sqlite3* db, const std::vector<MigrationStep>& steps);

// What the person reads when the outcome stops the start (empty when it does not).
std::string migrationStopReason(const std::string& fileName, const MigrationOutcome& outcome);
