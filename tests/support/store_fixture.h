#pragma once

#include "core/disk_health.h"
#include "core/task_queue.h"
#include "platform/secret_protection_sodium.h"
#include "store/account_store.h"
#include "store/database.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <memory>

// A working directory with both databases freshly opened and a private key for the token.
class StoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = std::make_unique<TempWorkingDir>();
        protection = std::make_unique<SodiumSecretProtection>((dir->path() / "key").string());
        setSecretProtection(protection.get());
        uiQueue.clear();
        resetDiskHealth();
        ASSERT_TRUE(openDatabasesIn(dir->path().string()));
        uiQueue.clear();
    }
    void TearDown() override {
        setSecretProtection(nullptr);
        forgetTokenKeptForThisRun();
        resetDiskHealth();
        uiQueue.clear();
    }

    // The lines logged, without their time. The transport's lines with the cause of a failed
    // request are left out: the transport's tests check them.
    std::vector<std::string> loggedTexts() const {
        std::vector<std::string> texts;
        for (const auto& task : uiQueue.snapshot())
            if (task.kind == LogLine && !task.text.substr(21).starts_with("Fallo la conexión ("))
                texts.push_back(task.text.substr(21));
        return texts;
    }

    static Json::Value json(const std::string& text) {
        Json::Value value;
        Json::CharReaderBuilder builder;
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        std::string errors;
        EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors))
            << errors;
        return value;
    }

    static int64_t count(const std::string& sql) {
        Statement statement(mainDb(), sql);
        return statement.step() == SQLITE_ROW ? statement.columnInt64(0) : -1;
    }

    // Every row of the query, its cells as text.
    static std::vector<std::string> rows(const std::string& sql) {
        std::vector<std::string> all;
        Statement statement(mainDb(), sql);
        while (statement.step() == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(statement.get()); ++c)
                row += statement.columnText(c) + "|";
            all.push_back(row);
        }
        return all;
    }

    std::unique_ptr<TempWorkingDir> dir;
    std::unique_ptr<SodiumSecretProtection> protection;
};
