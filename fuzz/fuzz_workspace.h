#pragma once

// What every fuzz target shares: a workspace with both databases in a temporary directory,
// made once per process, and the bytes turned into an answer as the transport gives it.
#include "core/settings.h"
#include "core/task_queue.h"
#include "store/database.h"
#include "sync/http_transport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

inline void prepareFuzzWorkspace() {
    static const bool ready = [] {
        std::string dir = (std::filesystem::temp_directory_path() / "quiltra-fuzz-XXXXXX").string();
        if (!mkdtemp(dir.data()))
            std::abort();
        std::filesystem::current_path(dir);
        if (!openDatabasesIn(dir))
            std::abort();
        // Thousands of inputs a second: no disk sync for each.
        sqlite3_exec(mainDb(), "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        sqlite3_exec(inboxDb(), "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        // Acknowledgements go nowhere, at once.
        Settings s = defaultSettings();
        s.serviceBaseUrl = "http://127.0.0.1:9/";
        setSettings(s);
        return true;
    }();
    (void)ready;
    uiQueue.clear(); // the log lines of earlier inputs
}

// The bytes as a downloaded answer on disk, for the streamed readers; gives its path.
inline const char* writeAnswerFile(const uint8_t* data, size_t size) {
    const char* const path = "respuesta.json";
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path;
}

inline Json::Value answerFrom(const uint8_t* data, size_t size) {
    HttpResponse response;
    response.body.assign(reinterpret_cast<const char*>(data), size);
    response.body.push_back('\0');
    response.status = 200;
    return parseResponse(response);
}

// Empties every table, so that the inputs do not pile up in the store.
inline void emptyStore(sqlite3* db) {
    std::vector<std::string> tables;
    {
        Statement list(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT "
                           "LIKE 'sqlite_%' AND name <> 'user'");
        while (list.step() == SQLITE_ROW)
            tables.push_back(list.columnText(0));
    }
    for (const std::string& table : tables)
        execStatement(db, "DELETE FROM " + table);
}

#ifndef QUILTRA_FUZZ_OWN_INPUT
// Each target defines readAnswer.
void readAnswer(const Json::Value& answer);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareFuzzWorkspace();
    readAnswer(answerFrom(data, size));
    emptyStore(mainDb());
    return 0;
}
#endif
