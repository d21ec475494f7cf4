// The demo store's file, opened as the service keeps it, and the search text it builds.
#include "demo_store.h"

#include "search/search_text.h"
#include "store/database.h"

// Stars surround each word so that words match in order with anything between: the words "red" and
// "car" give "*red*car*", and text without words gives "*".
std::string demoSearchText(const std::string& text) {
    std::string out = "*";
    for (const auto& word : splitSearchWords(normalizeSearchText(text)))
        out += word + "*";
    return out;
}

DemoStore::DemoStore(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db_,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    exec("PRAGMA journal_mode=WAL");
    // Commits don't wait for the disk, so a power cut can lose or damage recent data.
    exec("PRAGMA synchronous=OFF");
}

DemoStore::~DemoStore() {
    sqlite3_close_v2(db_);
}

void DemoStore::exec(const char* sql) {
    sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
}

// Increments before reading, so a stored 7 returns 8; 0 means no row was read.
int64_t DemoStore::nextSequence() {
    exec("UPDATE sequence SET n=n+1");
    Statement read(db_, "SELECT n FROM sequence");
    return read.step() == SQLITE_ROW ? read.columnInt64(0) : 0;
}
