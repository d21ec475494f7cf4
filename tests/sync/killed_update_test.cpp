#include "demo_server.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {

const std::string probe = CRASH_PROBE_PATH;

// The first column of the first row, read through a connection of the test's own.
std::string firstValue(const fs::path& database, const char* sql) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    std::string value = "(ilegible)";
    sqlite3_exec(
        db.get(), sql,
        [](void* out, int, char** columns, char**) {
            *static_cast<std::string*>(out) = columns[0] ? columns[0] : "";
            return 1; // the first row is enough
        },
        &value, nullptr);
    return value;
}

// The first two columns of every row, as text, through a connection of the test's own.
std::map<std::string, std::string> pairs(const fs::path& database, const char* sql) {
    sqlite3* raw = nullptr;
    sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    std::map<std::string, std::string> rows;
    sqlite3_exec(
        db.get(), sql,
        [](void* out, int, char** columns, char**) {
            (*static_cast<std::map<std::string, std::string>*>(out))[columns[0] ? columns[0] : ""] =
                columns[1] ? columns[1] : "";
            return 0;
        },
        &rows, nullptr);
    return rows;
}

// Polls until the condition holds or the time is up.
template <typename Condition> bool waitFor(Condition condition, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The token's key stays inside the test's folder, for the probe too.
struct ConfigHome {
    explicit ConfigHome(const fs::path& folder) {
        if (const char* old = std::getenv("XDG_CONFIG_HOME"))
            previous = old;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    ~ConfigHome() {
        if (previous)
            setenv("XDG_CONFIG_HOME", previous->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    std::optional<std::string> previous;
};

} // namespace

// The program killed while a catalogue answer streams into the store, at several points of the
// stream: each time the store is intact and holds no half catalogue, and the update is done
// again after the restart.
TEST(KilledUpdate, AStoreKilledMidStreamIsIntactAndTheNextSyncCompletes) {
    constexpr int items = 40000;
    TempWorkingDir dir;
    ConfigHome config(dir.path());
    DemoStore service((dir.path() / "service.db").string());
    service.generate(DemoSizes{.items = items, .priceLists = 2, .clients = 20, .quotations = 5});
    DemoServer server(service, "token-de-caida-0123456789", 517);
    ASSERT_GT(server.start(0), 0);
    const fs::path client = dir.path() / "cliente";
    fs::create_directories(client);
    const fs::path data = client / "quiltra-data";
    // The worker's answer files: the one it reads, and those downloaded ahead of it.
    const auto answerFiles = [&] {
        std::vector<std::string> found;
        std::error_code missing;
        for (const auto& entry : fs::directory_iterator(data, missing))
            if (entry.path().filename().string().starts_with("respuesta"))
                found.push_back(entry.path().filename().string());
        return found;
    };
    const auto storedItems = [&] {
        return firstValue(data / "db.db", "SELECT count(*) FROM items");
    };

    // Killed at the first item stored, halfway through the items, then into the first price
    // list that follows them: each kill point is a row count, not a moment.
    service.queueNotification("FullUpdate", 0);
    struct KillPoint {
        const char* at;
        const char* items; // what the store holds after the kill
        const char* prices;
    };
    const std::string allItems = std::to_string(items);
    const KillPoint points[] = {
        {"items:1", "0", "0"}, {"items:20000", "0", "0"}, {"tarifas:1000", allItems.c_str(), "0"}};
    for (const KillPoint& point : points) {
        SCOPED_TRACE(point.at);
        setenv("CRASH_PROBE_KILL_AT", point.at, 1);
        ChildProcess run(probe, {"sync", server.baseUrl(), "token-de-caida-0123456789"},
                         client.string());
        unsetenv("CRASH_PROBE_KILL_AT");
        EXPECT_EQ(run.wait(), -SIGKILL) << run.output();

        for (const char* file : {"db.db", "dbn.db"})
            EXPECT_EQ(firstValue(data / file, "PRAGMA integrity_check"), "ok") << file;
        EXPECT_EQ(storedItems(), point.items);
        EXPECT_EQ(firstValue(data / "db.db", "SELECT count(*) FROM tarifas"), point.prices);
        EXPECT_NE(firstValue(data / "dbn.db",
                             "SELECT count(*) FROM entrada WHERE notificacion='FullUpdate'"),
                  "0"); // still to be done
    }
    EXPECT_FALSE(answerFiles().empty()); // killed amid a price list, read from its file

    ChildProcess last(probe, {"sync", server.baseUrl(), "token-de-caida-0123456789"},
                      client.string());
    ASSERT_TRUE(last.waitForOutput("listo")) << last.output();
    EXPECT_TRUE(waitFor(
        [&] {
            return storedItems() == std::to_string(items) &&
                   firstValue(data / "dbn.db", "SELECT count(*) FROM entrada") == "0";
        },
        120));
    EXPECT_EQ(firstValue(data / "db.db", "SELECT count(*) FROM tarifas"),
              std::to_string(2 * items));
    // What the killed runs left is gone; a poll's own answer lives for a moment only.
    EXPECT_TRUE(waitFor([&] { return answerFiles().empty(); }, 10));
    last.kill();
    last.wait();
}

// The program killed amid a burst of item changes fetched several at a time: the store is
// intact, every change no longer in the inbox is stored, the others are still in the inbox (or
// at the service), and the next run fetches them again.
TEST(KilledUpdate, AKillAmidConcurrentFetchesLeavesTheUnstoredChangesToBeFetchedAgain) {
    constexpr int items = 400;
    constexpr int changed = 300;
    const char* const token = "token-de-caida-0123456789";
    TempWorkingDir dir;
    ConfigHome config(dir.path());
    DemoStore service((dir.path() / "service.db").string());
    service.generate(DemoSizes{.items = items, .priceLists = 2, .clients = 5, .quotations = 2});
    DemoServer server(service, token, 517);
    ASSERT_GT(server.start(0), 0);
    const fs::path client = dir.path() / "cliente";
    fs::create_directories(client);
    const fs::path data = client / "quiltra-data";
    service.queueNotification("FullUpdate", 0);
    const auto inboxEmpty = [&] {
        return firstValue(data / "dbn.db", "SELECT count(*) FROM entrada") == "0";
    };
    {
        ChildProcess first(probe, {"sync", server.baseUrl(), token}, client.string());
        ASSERT_TRUE(first.waitForOutput("listo")) << first.output();
        ASSERT_TRUE(waitFor(
            [&] {
                return firstValue(data / "db.db", "SELECT count(*) FROM items") ==
                           std::to_string(items) &&
                       inboxEmpty();
            },
            120))
            << firstValue(data / "db.db", "SELECT count(*) FROM items") << " "
            << firstValue(data / "dbn.db", "SELECT group_concat(notificacion) FROM entrada");
        first.kill();
        first.wait();
    }

    ASSERT_EQ(service.changeItems(1, changed), changed); // one more in stock each, announced
    const auto stockAtService = [&](int id) {
        return std::to_string(service.itemWithPrices(id)["item"]["stock"].asInt64());
    };
    setenv("CRASH_PROBE_KILL_AT", "items:100", 1);
    ChildProcess killed(probe, {"sync", server.baseUrl(), token}, client.string());
    unsetenv("CRASH_PROBE_KILL_AT");
    EXPECT_EQ(killed.wait(), -SIGKILL) << killed.output();

    for (const char* file : {"db.db", "dbn.db"})
        EXPECT_EQ(firstValue(data / file, "PRAGMA integrity_check"), "ok") << file;
    const auto stocks = pairs(data / "db.db", "SELECT id, stock FROM items");
    const auto waiting = pairs(data / "dbn.db", "SELECT datalong, id FROM entrada");
    std::set<int64_t> atService;
    for (const Json::Value& n : service.pendingNotifications())
        atService.insert(n["datalong"].asInt64());
    int stored = 0;
    for (int id = 1; id <= changed; ++id) {
        const std::string key = std::to_string(id);
        const bool isStored = stocks.count(key) && stocks.at(key) == stockAtService(id);
        stored += isStored;
        EXPECT_TRUE(isStored || waiting.count(key) || atService.count(id)) << id;
    }
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, changed); // killed halfway
    EXPECT_EQ(stocks.size(), static_cast<size_t>(items));

    ChildProcess last(probe, {"sync", server.baseUrl(), token}, client.string());
    ASSERT_TRUE(last.waitForOutput("listo")) << last.output();
    EXPECT_TRUE(waitFor(
        [&] {
            if (!inboxEmpty())
                return false;
            const auto now = pairs(data / "db.db", "SELECT id, stock FROM items");
            for (int id = 1; id <= changed; ++id)
                if (!now.count(std::to_string(id)) ||
                    now.at(std::to_string(id)) != stockAtService(id))
                    return false;
            return true;
        },
        120));
    last.kill();
    last.wait();
}
