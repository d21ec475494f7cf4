#pragma once

#include <sqlite3.h>

#include <cstdint>

// What every part of the demo store uses to write: a transaction held by a scope, and
// amounts in whole cents.

class DemoTransaction {
  public:
    explicit DemoTransaction(sqlite3* db) : db_(db) {
        sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    }
    ~DemoTransaction() { sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr); }
    DemoTransaction(const DemoTransaction&) = delete;
    DemoTransaction& operator=(const DemoTransaction&) = delete;

  private:
    sqlite3* db_;
};

inline double roundCents(double x) {
    return static_cast<double>(static_cast<int64_t>(x * 100 + 0.5)) / 100;
}
