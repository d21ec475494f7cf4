#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The two stores of a counter as the builds from before store versions left them, with one of
// each kind of pending work (scripts/make-store-fixture.sh writes them): quotations "Sin enviar"
// (-3) and with a save in doubt (-2), an invoice in doubt (501), an adoption (-1 is 502), an
// invoiced quotation (503), four inbox rows (70 to 73). Written into directory, closed.
inline void writeStoreV1(const std::filesystem::path& directory) {
    std::filesystem::create_directories(directory);
    for (const char* name : {"db", "dbn"}) {
        std::ifstream file(std::string(QUILTRA_FIXTURES) + "/store-v1/" + name + ".sql");
        std::stringstream sql;
        sql << file.rdbuf();
        sqlite3* db = nullptr;
        sqlite3_open((directory / (std::string(name) + ".db")).c_str(), &db);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, sql.str().c_str(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
}

// Every row of every table and index of a file, and its version, as text: what a store holds.
inline std::string storeContents(const std::filesystem::path& file) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    std::string all;
    const auto each = [&](const std::string& query) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, query.c_str(), -1, &stmt, nullptr);
        std::vector<std::string> names;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                const auto* text = sqlite3_column_text(stmt, c);
                all += text ? reinterpret_cast<const char*>(text) : "NULL";
                all += '|';
            }
            all += '\n';
        }
        sqlite3_finalize(stmt);
    };
    each("PRAGMA user_version");
    each("SELECT type,name,sql FROM sqlite_master ORDER BY name");
    std::vector<std::string> tables;
    {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name",
                           -1, &stmt, nullptr);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    for (const auto& table : tables) {
        all += "== " + table + "\n";
        each("SELECT * FROM \"" + table + "\" ORDER BY rowid");
    }
    sqlite3_close(db);
    return all;
}

inline std::string fileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
