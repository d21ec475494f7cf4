// Answers downloaded ahead: each read gives its own answer whole, the next ones arrive while
// one is read, no more wait on disk than allowed, a broken one fails only its own read, and
// nothing is left behind.
#include "core/settings.h"
#include "core/work_progress.h"
#include "support/scripted_server.h"
#include "support/store_fixture.h"
#include "sync/answer_prefetch.h"
#include "sync/http_transport.h"
#include "sync/request_health.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

class AnswerPrefetchTest : public StoreTest {
  protected:
    void SetUp() override {
        StoreTest::SetUp();
        server = std::make_unique<ScriptedServer>(
            [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
        TransportLimits limits;
        limits.connectTimeoutSeconds = 5;
        // Long: an abandoned download must end because it was abandoned, not by a bound.
        limits.lowSpeedTimeSeconds = 20;
        limits.totalTimeSeconds = 20;
        setTransportLimits(limits);
        resetRequestHealth();
    }
    void TearDown() override {
        dropThreadConnection(); // the service would wait for the kept connection's next request
        server->stop();
        setTransportLimits(TransportLimits{});
        resetRequestHealth();
        StoreTest::TearDown();
    }

    // Answer n is the list [n, n, n] unless the test breaks it.
    void answer(const httplib::Request& req, httplib::Response& res) {
        const std::string n = req.get_param_value("n");
        std::string mode;
        {
            std::lock_guard lock(mutex);
            if (const auto found = faults.find(n); found != faults.end())
                mode = found->second;
        }
        const std::string body = "[" + n + "," + n + "," + n + "]";
        if (mode == "drop")
            misbehaviour::dropMidway(res, body);
        else if (mode == "refuse")
            misbehaviour::refuse(res);
        else if (mode == "silence")
            misbehaviour::silence(server->stopping);
        else
            res.set_content(body, "application/json");
    }

    void breakAnswer(const std::string& n, const std::string& mode) {
        std::lock_guard lock(mutex);
        faults = {{n, mode}};
    }

    // Answers 1 and 2 queued, the first under way and silent for ever.
    bool queueTwoWhoseFirstNeverEnds(AnswerPrefetch& ahead) {
        breakAnswer("1", "silence");
        ahead.queue(url(1));
        ahead.queue(url(2));
        return server->waitUntil([&] { return requestsFor(1) == 1; });
    }

    std::string url(int n) const { return server->baseUrl() + "a?n=" + std::to_string(n); }

    size_t requestsFor(int n) const {
        const auto targets = server->targets();
        return static_cast<size_t>(
            std::count(targets.begin(), targets.end(), "/a?n=" + std::to_string(n)));
    }

    // The elements of the answer read, or nothing when it was not stored.
    static std::optional<std::vector<int>> read(AnswerPrefetch& ahead, const std::string& url,
                                                const std::function<void()>& whileReading = {}) {
        std::vector<int> elements;
        const StreamedAnswer answer =
            ahead.read(url, {nullptr, nullptr, [&](const Json::Value& element) {
                                 if (elements.empty() && whileReading)
                                     whileReading();
                                 elements.push_back(element.asInt());
                             }});
        if (answer.outcome != StreamedAnswer::Outcome::Stored)
            return std::nullopt;
        return elements;
    }

    static std::vector<int> thrice(int n) { return {n, n, n}; }

    // Answer files left anywhere in the workspace.
    std::vector<std::string> answerFiles() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(dir->path()))
            if (entry.path().string().ends_with(".json.tmp"))
                found.push_back(entry.path().filename().string());
        return found;
    }

    std::unique_ptr<ScriptedServer> server;
    std::mutex mutex;
    std::map<std::string, std::string> faults; // answer number -> how it breaks
};

TEST_F(AnswerPrefetchTest, TheNextAnswersArriveWhileOneIsReadAndNoMoreThanAllowedWaitOnDisk) {
    {
        AnswerPrefetch ahead(2);
        for (int n = 1; n <= 4; ++n)
            ahead.queue(url(n));
        ASSERT_TRUE(server->waitUntil([&] { return requestsFor(2) == 1; }));
        // Two answers are ahead already: the third waits for a read.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(requestsFor(3), 0u);

        bool thirdCameWhileTheFirstWasRead = false;
        EXPECT_EQ(read(ahead, url(1),
                       [&] {
                           thirdCameWhileTheFirstWasRead =
                               server->waitUntil([&] { return requestsFor(3) == 1; });
                       }),
                  thrice(1));
        EXPECT_TRUE(thirdCameWhileTheFirstWasRead);
        for (int n = 2; n <= 4; ++n)
            EXPECT_EQ(read(ahead, url(n)), thrice(n)) << n;
        EXPECT_TRUE(answerFiles().empty());
    }
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(requestsFor(n), 1u) << "asked once: " << n;
}

TEST_F(AnswerPrefetchTest, ABrokenAnswerFailsOnlyItsOwnRead) {
    for (const char* mode : {"drop", "refuse"}) {
        SCOPED_TRACE(mode);
        breakAnswer("2", mode);
        AnswerPrefetch ahead;
        for (int n = 1; n <= 3; ++n)
            ahead.queue(url(n));
        EXPECT_EQ(read(ahead, url(1)), thrice(1));
        EXPECT_EQ(read(ahead, url(2)), std::nullopt);
        EXPECT_EQ(read(ahead, url(3)), thrice(3));
        EXPECT_TRUE(answerFiles().empty());
    }
}

// Read out of order, those passed over are let go, and fetched anew if read after all.
TEST_F(AnswerPrefetchTest, AnswersPassedOverAreDroppedAndFetchedAgainWhenReadAfterAll) {
    AnswerPrefetch ahead(3);
    for (int n = 1; n <= 3; ++n)
        ahead.queue(url(n));
    ASSERT_TRUE(server->waitUntil([&] { return requestsFor(3) == 1; }));
    EXPECT_EQ(read(ahead, url(3)), thrice(3));
    EXPECT_EQ(read(ahead, url(1)), thrice(1));
    EXPECT_EQ(requestsFor(1), 2u);
    EXPECT_EQ(read(ahead, url(9)), thrice(9)); // never queued
    EXPECT_TRUE(answerFiles().empty());
}

// Nobody reads what the service never ends: it is let go at once, with no file left and no
// failure of the service told to the status line.
TEST_F(AnswerPrefetchTest, AnAnswerNobodyReadsIsAbandonedWithNothingLeft) {
    {
        AnswerPrefetch ahead;
        ASSERT_TRUE(queueTwoWhoseFirstNeverEnds(ahead));
    }
    EXPECT_TRUE(answerFiles().empty());
    EXPECT_FALSE(lastRequestFailed());
    EXPECT_EQ(requestsFor(2), 0u);
}

// Read past while its download is under way, a silent answer is let go at once: the one wanted
// comes without waiting for it.
TEST_F(AnswerPrefetchTest, ADownloadPassedOverWhileUnderWayIsAbandonedAtOnce) {
    AnswerPrefetch ahead;
    ASSERT_TRUE(queueTwoWhoseFirstNeverEnds(ahead));
    EXPECT_EQ(read(ahead, url(2)), thrice(2));
    EXPECT_TRUE(answerFiles().empty());
    EXPECT_FALSE(lastRequestFailed());
}

// A download ahead shows on the progress line while it runs, not only once the worker waits
// for it.
TEST_F(AnswerPrefetchTest, ADownloadAheadIsShownWhileItRuns) {
    breakAnswer("1", "silence");
    {
        AnswerPrefetch ahead;
        EXPECT_FALSE(answerDownloadUnderWay());
        ahead.queue(server->baseUrl() + "a?accion=getall&n=1");
        ASSERT_TRUE(server->waitUntil([] { return answerDownloadUnderWay().has_value(); }));
        EXPECT_EQ(answerDownloadUnderWay()->topic, AnswerTopic::Catalogue);
    }
    EXPECT_FALSE(answerDownloadUnderWay());
}

// A run killed amid a download leaves its answer files: the next one removes them before its
// first download, and only the worker's.
TEST_F(AnswerPrefetchTest, TheAnswersAKilledRunLeftAreRemovedAtTheNextStart) {
    const fs::path folder = fs::path(answerFilePath("x")).parent_path();
    for (const char* name :
         {"respuesta.json.tmp", "respuesta-adelantada-3.json.tmp", "busqueda.json.tmp"})
        std::ofstream(folder / name) << "[1,2";
    removeAnswersLeftBehind();
    EXPECT_EQ(answerFiles(), std::vector<std::string>{"busqueda.json.tmp"});
}

// While the worker stores an answer read from ahead, the progress line can tell which and how
// far: not "Cambios: 0 de 1" through a long store with nothing downloading.
TEST_F(AnswerPrefetchTest, TheAnswerBeingStoredIsShownAndCounted) {
    AnswerPrefetch ahead;
    const std::string catalogue = server->baseUrl() + "a?accion=getall&n=4";
    ahead.queue(catalogue);
    std::vector<std::optional<AnswerStoring>> seen;
    const StreamedAnswer answer = ahead.read(
        catalogue,
        {nullptr, nullptr, [&](const Json::Value&) { seen.push_back(answerStoringUnderWay()); }});
    EXPECT_EQ(answer.outcome, StreamedAnswer::Outcome::Stored);
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < seen.size(); ++i) {
        ASSERT_TRUE(seen[i]) << i;
        EXPECT_EQ(seen[i]->topic, AnswerTopic::Catalogue);
        EXPECT_EQ(seen[i]->done, static_cast<int64_t>(i)); // those stored before this one
        EXPECT_EQ(seen[i]->total, 3);
    }
    EXPECT_FALSE(answerStoringUnderWay());
}
