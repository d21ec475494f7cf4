#include "core/task_queue.h"
#include "core/workspace.h"
#include "json_text.h"
#include "store/catalog_store.h"
#include "store/inbox_store.h"
#include "support/demo_fixture.h"
#include "support/scripted_server.h"
#include "sync/busy_answer.h"
#include "sync/concurrent_transfers.h"
#include "sync/entity_refresh.h"
#include "sync/service_api.h"

#include <chrono>
#include <future>
#include <thread>

namespace fs = std::filesystem;

TEST(BusyAnswer, RetryAfterIsReadAsSecondsOrADateWithinABound) {
    // Wed, 21 Oct 2015 07:28:00 GMT
    const std::time_t now = 1445412480 - 40;
    const struct {
        const char* value;
        std::optional<int> seconds;
    } cases[] = {
        {"0", 0},
        {"1", 1},
        {" 30 ", 30},
        {"300", 300},
        {"301", longestBusyPauseSeconds},
        {"99999999999999999999999999", longestBusyPauseSeconds},
        {"Wed, 21 Oct 2015 07:28:00 GMT", 40},
        {"Wednesday, 21-Oct-15 07:28:00 GMT", 40},
        {"Wed Oct 21 07:28:00 2015", 40},
        {"Tue, 20 Oct 2015 07:28:00 GMT", 0},   // already past
        {"Fri, 21 Oct 2033 07:28:00 GMT", 300}, // years away
        {"", std::nullopt},
        {"pronto", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"<html>", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseRetryAfter(c.value, now), c.seconds) << c.value;

    // Never at once, never for ever.
    EXPECT_EQ(busyPauseSeconds(std::nullopt), defaultBusyPauseSeconds);
    EXPECT_EQ(busyPauseSeconds(0), 1);
    EXPECT_EQ(busyPauseSeconds(7), 7);
    EXPECT_EQ(busyPauseSeconds(100000), longestBusyPauseSeconds);
}

TEST(TransferWindowTest, HalvesWhenBusyGrowsAfterARunOfGoodAnswersWithinItsBounds) {
    // 'b': a busy answer of a transfer sent under the current window; 'o': one sent before the
    // last halving; 'g': a good answer. The window's size after each.
    const struct {
        int limit;
        const char* events;
        std::vector<int> sizes;
    } cases[] = {
        {6, "b", {3}},
        {6, "bb", {3, 2}},
        {6, "bbbb", {3, 2, 1, 1}}, // never below one
        {6, "bo", {3, 3}},         // an old window's answer halves nothing more
        {6, "gggg", {6, 6, 6, 6}}, // never above the setting
        {1, "bg", {1, 1}},
        {2, "bgggggggg", {1, 1, 1, 1, 1, 1, 1, 1, 2}}, // eight good at one: two
        {4, "bbgggggggggggggggg", {2, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {4,
         "bgggbggggggggggggggg", // a busy answer starts the run again
         {2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.events);
        TransferWindow window(c.limit);
        std::vector<int> sizes;
        unsigned before = window.epoch();
        for (const char* e = c.events; *e != '\0'; ++e) {
            if (*e == 'g') {
                window.good();
            } else {
                const unsigned sentUnder = *e == 'o' ? before : window.epoch();
                before = window.epoch();
                window.busy(sentUnder);
            }
            sizes.push_back(window.size());
        }
        EXPECT_EQ(sizes, c.sizes);
    }

    // A window the host never narrowed follows the setting; a narrowed one keeps its size.
    TransferWindow window(6);
    window.setLimit(96);
    EXPECT_EQ(window.size(), 96);
    window.busy(window.epoch());
    window.setLimit(6);
    EXPECT_EQ(window.size(), 6);
    window.busy(window.epoch());
    window.setLimit(96);
    EXPECT_EQ(window.size(), 3);
}

// The demo's data served by a scripted service that answers "getItemId" as each case says, for
// the first `times` requests, and normally after.
class BusyServiceTest : public DemoServiceTest {
  protected:
    struct Script {
        long status = 200;
        std::string retryAfter{};
        bool htmlPage = false;
        int times = 1000;
    };

    void SetUp() override {
        DemoServiceTest::SetUp();
        scripted = std::make_unique<ScriptedServer>(
            [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
        useService(scripted->baseUrl(), 6);
        resetWorkerState();
    }

    void TearDown() override {
        restoreMultiCalls();
        dropThreadConnection();
        scripted->stop();
        DemoServiceTest::TearDown();
    }

    void useService(const std::string& url, int inFlight) {
        Settings s = settings();
        s.serviceBaseUrl = url;
        s.transfersInFlight = inFlight;
        setSettings(s);
    }

    void script(const Script& s) {
        std::lock_guard lock(mutex);
        current = s;
    }

    void answer(const httplib::Request& req, httplib::Response& res) {
        const std::string action = req.get_param_value("accion");
        const int64_t id = std::atoll(req.get_param_value("id").c_str());
        std::string body = action == "getItemId" ? toJsonText(demoStore->itemWithPrices(id)) : "{}";
        {
            std::lock_guard lock(mutex);
            if (action == "getItemId" && current.times > 0) {
                --current.times;
                res.status = static_cast<int>(current.status);
                if (!current.retryAfter.empty())
                    res.set_header("Retry-After", current.retryAfter);
                if (current.htmlPage)
                    body = "<html><body><h1>Service Unavailable</h1></body></html>";
            }
        }
        res.set_content(body, body.starts_with("<") ? "text/html" : "application/json");
    }

    static void clearInbox() {
        for (Notificacion n = readOldestNotificacion(); n.id != 0; n = readOldestNotificacion())
            deleteNotificacion(static_cast<int32_t>(n.id));
    }

    size_t itemRequests() const {
        const auto all = scripted->targets();
        return static_cast<size_t>(std::count_if(all.begin(), all.end(), [](const auto& t) {
            return t.find("accion=getItemId") != std::string::npos;
        }));
    }

    std::unique_ptr<ScriptedServer> scripted;
    std::mutex mutex;
    Script current;
};

// What an answer to a changed item does with its inbox row, one at a time and among several.
TEST_F(BusyServiceTest, EachStatusIsStoredKeptFirstWhileBusyOrRefused) {
    enum class Outcome { Stored, BusyKeptFirst, Refused };
    const struct {
        Script script;
        Outcome outcome;
        std::vector<int> sleeps; // what the worker waited
    } cases[] = {
        {{200, "", false, 0}, Outcome::Stored, {}},
        {{429, "7"}, Outcome::BusyKeptFirst, {7}},
        {{503, "120", true}, Outcome::BusyKeptFirst, {120}},
        {{503, "", true}, Outcome::BusyKeptFirst, {defaultBusyPauseSeconds}},
        {{502, "0"}, Outcome::BusyKeptFirst, {1}},
        {{504, "86400"}, Outcome::BusyKeptFirst, {longestBusyPauseSeconds}},
        {{429, "Fri, 01 Jan 1999 00:00:00 GMT"}, Outcome::BusyKeptFirst, {1}},
        {{500, "", true}, Outcome::Refused, {}},
        {{200, "", true}, Outcome::Refused, {}},
    };
    for (const int inFlight : {1, 6}) {
        for (const auto& c : cases) {
            SCOPED_TRACE("inFlight " + std::to_string(inFlight) + ", status " +
                         std::to_string(c.script.status) + " " + c.script.retryAfter);
            useService(scripted->baseUrl(), inFlight);
            resetWorkerState();
            resetRequestHealth();
            clearInbox();
            sleeps.clear();
            script(c.script);
            insertNotificacion(10, 0, "updateItem", 7, "7");
            insertNotificacion(11, 0, "updateItem", 8, "8");

            EXPECT_EQ(processNextNotification(), 1);

            EXPECT_EQ(sleeps, c.sleeps);
            switch (c.outcome) {
            case Outcome::Stored:
                EXPECT_EQ(readOldestNotificacion().id, inFlight > 1 ? 0 : 11);
                EXPECT_FALSE(lastRequestFailed());
                break;
            case Outcome::BusyKeptFirst:
                // First still, not set aside, and nothing behind it went on.
                EXPECT_EQ(readOldestNotificacion().id, 10);
                EXPECT_TRUE(refusedTries.aside.empty());
                EXPECT_EQ(readOldestNotificaciones(10).size(), 2u);
                EXPECT_FALSE(lastRequestFailed()); // the pace handles it: no "con errores"
                break;
            case Outcome::Refused:
                EXPECT_EQ(refusedTries.aside.count(10), 1u);
                break;
            }
        }
    }
}

// However long the service stays busy, the change is not given up, and each try waits.
TEST_F(BusyServiceTest, ABusyServiceNeverCountsTowardsGivingUp) {
    script({503, "30", true});
    insertNotificacion(10, 0, "updateItem", 7, "7");
    for (int i = 0; i < 2 * RefusedTries::giveUpAfter; ++i)
        EXPECT_EQ(processNextNotification(), 1);
    EXPECT_EQ(readOldestNotificacion().id, 10);
    EXPECT_EQ(sleeps, std::vector<int>(2 * RefusedTries::giveUpAfter, 30));
    EXPECT_EQ(itemRequests(), static_cast<size_t>(2 * RefusedTries::giveUpAfter));
    for (const std::string& text : loggedTexts())
        EXPECT_FALSE(text.starts_with("Se abandona")) << text;

    script({200, "", false, 0});
    EXPECT_EQ(processNextNotification(), 1);
    EXPECT_EQ(readOldestNotificacion().id, 0);
    EXPECT_EQ(loadItems().size(), 1u);
}

// A short Retry-After among several transfers is waited for in the batch while the others go
// on, fewer at once: the changes are stored without a pause of the worker.
TEST_F(BusyServiceTest, AShortRetryAfterIsWaitedForAmongTheOthersAtASmallerWindow) {
    script({429, "1", false, 1});
    for (int id = 1; id <= 12; ++id)
        insertNotificacion(id, 0, "updateItem", id, std::to_string(id));
    const auto start = std::chrono::steady_clock::now();

    EXPECT_EQ(processNextNotification(), 1);

    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_TRUE(sleeps.empty());
    EXPECT_EQ(readOldestNotificacion().id, 0);
    EXPECT_EQ(loadItems().size(), 12u);
    EXPECT_EQ(itemRequests(), 13u);
    EXPECT_LT(transferWindowSize(), 6); // narrowed by the busy answer
}

// The large answers downloaded ahead, and the pictures, read a busy answer as busy too.
TEST_F(BusyServiceTest, APrefetchedCatalogueOrAPictureOfABusyServiceWaits) {
    useService(server->baseUrl(), 6);
    for (const char* action : {"getall", "gettipocobroid"}) {
        SCOPED_TRACE(action);
        sleeps.clear();
        clearInbox();
        Fault busy{"busy"};
        busy.retryAfterSeconds = 9;
        server->setFault(action, busy);
        insertNotificacion(1, 0, "FullUpdate", 0, "0");
        EXPECT_EQ(processNextNotification(), 1);
        EXPECT_EQ(readOldestNotificacion().id, 1);
        EXPECT_EQ(sleeps, std::vector<int>{9});
        EXPECT_TRUE(refusedTries.aside.empty());
        EXPECT_FALSE(lastRequestFailed());
        server->setFault(action, std::nullopt);
    }
    EXPECT_EQ(processNextNotification(), 1);
    EXPECT_EQ(readOldestNotificacion().id, 0);

    // A picture the service was too busy to send is no picture it lacks: it stays queued.
    fs::create_directories("quiltra-data/img");
    backgroundQueue.clear();
    pushTask(backgroundQueue, DownloadItemImage, 7);
    Fault busy{"busy"};
    busy.retryAfterSeconds = 40;
    server->setFault("imagenBMP", busy);
    inboxIdle = true;
    EXPECT_EQ(runNextWorkerTask(), 1);
    EXPECT_EQ(backgroundQueue.size(), 1u);
    EXPECT_FALSE(pictureRetries.at(7).due(fakeSeconds + 39));
    EXPECT_TRUE(pictureRetries.at(7).due(fakeSeconds + 40));
    server->setFault("imagenBMP", std::nullopt);
    fakeSeconds += 40;
    EXPECT_EQ(runNextWorkerTask(), 1);
    EXPECT_TRUE(backgroundQueue.empty());
    EXPECT_TRUE(fs::exists(itemImagePath(7)));
}

namespace {
CURLMcode refuseToAdd(CURLM*, CURL*) {
    return CURLM_OUT_OF_MEMORY;
}
CURLMcode failToPerform(CURLM*, int*) {
    return CURLM_INTERNAL_ERROR;
}
} // namespace

// A transfer libcurl would not take, or could not go on with, fails at once: the loop neither
// waits for it nor spins.
TEST_F(BusyServiceTest, TransfersLibcurlWillNotRunFailAtOnce) {
    std::vector<std::string> urls;
    for (int id = 1; id <= 5; ++id)
        urls.push_back(apiUrlWithId("getItemId", id));
    for (const MultiCalls calls : {MultiCalls{refuseToAdd, curl_multi_perform},
                                   MultiCalls{curl_multi_add_handle, failToPerform}}) {
        setMultiCallsForTests(calls);
        // On a thread of its own: a loop that spins never returns.
        auto done = std::make_shared<std::promise<std::vector<HttpResponse>>>();
        auto answers = done->get_future();
        std::thread([done, urls] {
            done->set_value(httpRequestsConcurrently(urls, 2));
            dropThreadConnection();
        }).detach();
        if (answers.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the transfer loop did not end";
            std::_Exit(1);
        }
        for (const HttpResponse& answer : answers.get())
            EXPECT_TRUE(answer.failed);
    }
}

// The answers of a batch share one memory cap: past it the rest are not asked for, and come
// back as unanswered; a picture has a cap of its own, below that of the catalogue's file.
TEST_F(BusyServiceTest, ABatchAndAPictureEachHaveACap) {
    TransportLimits limits = transportLimits();
    const size_t oneAnswer = toJsonText(demoStore->itemWithPrices(1)).size();
    limits.maxBatchBytes = 3 * oneAnswer + oneAnswer / 2;
    setTransportLimits(limits);
    std::vector<std::string> urls;
    for (int id = 1; id <= 12; ++id)
        urls.push_back(apiUrlWithId("getItemId", id));
    const auto answers = httpRequestsConcurrently(urls, 1);
    size_t whole = 0;
    for (const HttpResponse& answer : answers)
        whole += answer.failed ? 0 : 1;
    EXPECT_EQ(whole, 3u);
    EXPECT_LE(itemRequests(), 4u);

    useService(server->baseUrl(), 1);
    fs::create_directories("quiltra-data/img");
    limits.maxPictureBytes = 100;
    setTransportLimits(limits);
    EXPECT_FALSE(executeWorkerTask(Tarea{DownloadItemImage, 7, ""}));
    EXPECT_FALSE(fs::exists(itemImagePath(7)));
    limits.maxPictureBytes = TransportLimits{}.maxPictureBytes;
    setTransportLimits(limits);
    EXPECT_TRUE(executeWorkerTask(Tarea{DownloadItemImage, 7, ""}));
}
