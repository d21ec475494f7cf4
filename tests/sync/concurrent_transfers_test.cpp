#include "core/workspace.h"
#include "json_text.h"
#include "store/catalog_store.h"
#include "store/inbox_store.h"
#include "support/demo_fixture.h"
#include "support/scripted_server.h"
#include "sync/acknowledgements.h"
#include "sync/concurrent_transfers.h"
#include "sync/service_api.h"
#include "sync/streamed_answer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <set>
#include <thread>

namespace fs = std::filesystem;

namespace {
const char* const faultModes[] = {"drop", "refuse", "trickle", "silence"};
}

// The client's store and the demo's data, served by a scripted service whose answers the test
// delays, holds or breaks one item at a time while the others go on.
class ConcurrentTransfersTest : public DemoServiceTest {
  protected:
    void SetUp() override {
        DemoServiceTest::SetUp();
        scripted = std::make_unique<ScriptedServer>(
            [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
        Settings s = settings();
        s.serviceBaseUrl = scripted->baseUrl();
        s.transfersInFlight = 6;
        setSettings(s);
        TransportLimits limits;
        limits.connectTimeoutSeconds = 5;
        // Short, for the faults' sake, yet long enough for a first answer under ThreadSanitizer
        // on a loaded machine.
        limits.lowSpeedTimeSeconds = 3;
        limits.totalTimeSeconds = 20;
        setTransportLimits(limits);
        resetTransferCounts();
        fs::create_directories("quiltra-data/img");
    }

    void TearDown() override {
        dropThreadConnection();
        stopping = true;
        scripted->stop();
        DemoServiceTest::TearDown();
    }

    struct Script {
        int64_t badId = 0;
        std::string badMode{};
        std::map<int64_t, int> delayMs{};
        bool holdPictures = false;
    };
    void script(const Script& s) {
        std::lock_guard lock(mutex);
        current = s;
    }

    void answer(const httplib::Request& req, httplib::Response& res) {
        const bool picture = req.path == "/imagenBMP.php";
        const int64_t id = std::atoll(req.get_param_value(picture ? "i" : "id").c_str());
        Script s;
        {
            std::lock_guard lock(mutex);
            s = current;
        }
        if (const auto delay = s.delayMs.find(id); delay != s.delayMs.end())
            std::this_thread::sleep_for(std::chrono::milliseconds(delay->second));
        if (picture && s.holdPictures)
            ScriptedServer::waitUnlessStopping(stopping, [this] {
                std::lock_guard lock(mutex);
                return !current.holdPictures;
            });
        std::string body;
        if (picture)
            body = "BM" + std::string(300, static_cast<char>('a' + id % 26));
        else if (req.get_param_value("accion") == "getItemId")
            body = toJsonText(demoStore->itemWithPrices(id));
        else
            body = "{}";
        if (id == s.badId && !s.badMode.empty()) {
            if (s.badMode == "drop")
                misbehaviour::dropMidway(res, body);
            else if (s.badMode == "refuse")
                misbehaviour::refuse(res);
            else if (s.badMode == "errorpage") {
                res.status = 500;
                res.set_content("<html><body>Error</body></html>", "text/html");
            } else if (s.badMode == "trickle")
                misbehaviour::trickle(res, stopping);
            else
                misbehaviour::silence(stopping);
            return;
        }
        {
            std::lock_guard lock(mutex);
            answered.push_back(id);
        }
        res.set_content(body, picture ? "image/bmp" : "application/json");
    }

    std::vector<int64_t> answeredIds() {
        std::lock_guard lock(mutex);
        return answered;
    }

    size_t targetsWith(const std::string& text) const {
        const auto all = scripted->targets();
        return static_cast<size_t>(std::count_if(all.begin(), all.end(), [&](const auto& t) {
            return t.find(text) != std::string::npos;
        }));
    }

    std::vector<std::string> itemUrls(int first, int last) const {
        std::vector<std::string> urls;
        for (int id = first; id <= last; ++id)
            urls.push_back(apiUrlWithId("getItemId", id));
        return urls;
    }

    // Twenty pictures queued, a batch of them started on a thread of its own, and the six
    // the pool sends held by the service until the test lets them go (script({})).
    std::thread startBatchOfHeldPictures() {
        for (int id = 1; id <= 20; ++id)
            pushTask(backgroundQueue, DownloadItemImage, id);
        script({.holdPictures = true});
        inboxIdle = true;
        std::thread worker([] { runNextWorkerTask(); });
        scripted->waitUntil([this] { return targetsWith("imagenBMP") == 6; });
        return worker;
    }

    static int64_t itemIdOf(const HttpResponse& answer) {
        return parseResponse(answer)["item"]["id"].asInt64();
    }

    std::vector<int32_t> storedItemIds() {
        std::vector<int32_t> ids;
        for (const Item& item : loadItems())
            ids.push_back(item.id);
        return ids;
    }

    // The handler's own: it is made before the server it belongs to.
    std::atomic<bool> stopping{false};
    std::unique_ptr<ScriptedServer> scripted;
    std::mutex mutex;
    Script current;
    std::vector<int64_t> answered;
};

// Six at a time over kept connections: the answers arrive in any order and each is handed
// back in its place; a second batch opens no connection.
TEST_F(ConcurrentTransfersTest, AnswersArriveInAnyOrderAndComeBackInTheirPlaces) {
    Script s;
    for (int id = 1; id <= 12; ++id)
        s.delayMs[id] = (13 - id) * 15; // the later, the sooner answered
    script(s);
    std::vector<size_t> finishedOrder;
    const auto answers = httpRequestsConcurrently(
        itemUrls(1, 12), 6, [&](size_t i, const HttpResponse&) { finishedOrder.push_back(i); });
    ASSERT_EQ(answers.size(), 12u);
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_FALSE(answers[i].failed);
        EXPECT_EQ(itemIdOf(answers[i]), static_cast<int64_t>(i + 1));
    }
    EXPECT_FALSE(std::is_sorted(finishedOrder.begin(), finishedOrder.end()));
    const TransferCounts counts = transferCounts();
    EXPECT_EQ(counts.mostInFlight, 6);
    EXPECT_GE(counts.connectionsOpened, 1);
    EXPECT_LE(counts.connectionsOpened, 6);
    EXPECT_EQ(counts.transfers, 12);

    resetTransferCounts();
    script({});
    for (const HttpResponse& answer : httpRequestsConcurrently(itemUrls(1, 6), 6))
        EXPECT_FALSE(answer.failed);
    EXPECT_EQ(transferCounts().connectionsOpened, 0);
}

// One transfer dropped, refused, trickling or silent among six: it alone fails, within the
// time bounds, and the connections left are good for the next batch.
TEST_F(ConcurrentTransfersTest, AFaultAmongSixFailsThatOneOnly) {
    for (const char* mode : faultModes) {
        SCOPED_TRACE(mode);
        script({.badId = 3, .badMode = mode});
        const auto answers = httpRequestsConcurrently(itemUrls(1, 6), 6);
        for (size_t i = 0; i < answers.size(); ++i) {
            EXPECT_EQ(answers[i].failed, i == 2) << i;
            if (i != 2) {
                EXPECT_EQ(itemIdOf(answers[i]), static_cast<int64_t>(i + 1));
            }
        }
        script({});
        for (const HttpResponse& answer : httpRequestsConcurrently(itemUrls(1, 6), 6))
            EXPECT_FALSE(answer.failed);
    }
}

// Pictures six at a time: each logs its lines and is announced; the one that failed stays
// queued for another try after its pause, while the others are done.
TEST_F(ConcurrentTransfersTest, AFailedPictureWaitsWhileTheOthersAreDone) {
    for (const char* mode : faultModes) {
        SCOPED_TRACE(mode);
        uiQueue.clear();
        pictureRetries.clear();
        for (int id = 1; id <= 12; ++id) {
            fs::remove(itemImagePath(id));
            pushTask(backgroundQueue, DownloadItemImage, id);
        }
        script({.badId = 5, .badMode = mode});
        inboxIdle = true;
        const size_t triesOf5 = targetsWith("i=5&");

        EXPECT_EQ(runNextWorkerTask(), 1);
        EXPECT_FALSE(lastTaskFailed);
        EXPECT_EQ(backgroundQueue.snapshot(), (std::vector<Tarea>{{DownloadItemImage, 5, ""}}));
        std::set<int32_t> ready;
        for (const Tarea& task : uiTasksOtherThanLog())
            if (task.kind == ItemImageReady) {
                EXPECT_TRUE(ready.insert(task.id).second) << task.id;
            }
        for (int id = 1; id <= 12; ++id) {
            EXPECT_EQ(fs::exists(itemImagePath(id)), id != 5) << id;
            EXPECT_EQ(ready.count(id), id != 5 ? 1u : 0u) << id;
            EXPECT_TRUE(logged("Descargando Imagen " + std::to_string(id) + "\r\n")) << id;
            EXPECT_TRUE(logged("Fin Descargar Imagen " + std::to_string(id) + "\r\n")) << id;
        }
        EXPECT_FALSE(fs::exists(itemImagePath(5) + ".tmp"));
        EXPECT_EQ(pictureRetries[5].seconds(), 1);

        EXPECT_EQ(runNextWorkerTask(), 0); // its pause is not over
        script({});
        fakeSeconds += 1;
        EXPECT_EQ(runNextWorkerTask(), 1);
        EXPECT_TRUE(fs::exists(itemImagePath(5)));
        EXPECT_TRUE(backgroundQueue.empty());
        EXPECT_EQ(targetsWith("i=5&"), triesOf5 + 2);
    }
    EXPECT_EQ(targetsWith("i=1&"), std::size(faultModes)); // each good picture fetched once
}

// However many pictures wait out a pause at the front, the one behind them is downloaded.
TEST_F(ConcurrentTransfersTest, PicturesWaitingOutAPauseDoNotHoldTheOnesBehind) {
    for (int id = 1; id <= 500; ++id) {
        pushTask(backgroundQueue, DownloadItemImage, id);
        if (id < 500)
            pictureRetries[id].failed(fakeSeconds);
    }
    inboxIdle = true;
    EXPECT_EQ(runNextWorkerTask(), 1);
    EXPECT_EQ(targetsWith("imagenBMP"), 1u);
    EXPECT_TRUE(fs::exists(itemImagePath(500)));
    EXPECT_EQ(backgroundQueue.size(), 499u);
}

// Pictures held by the service take every connection of the worker's pool: a request of
// another thread (the window's save, invoice or PDF) goes through at once all the same.
TEST_F(ConcurrentTransfersTest, ARequestOfTheWindowDoesNotWaitBehindThePictures) {
    std::thread worker = startBatchOfHeldPictures();
    ASSERT_EQ(targetsWith("imagenBMP"), 6u);
    const HttpResponse config = httpRequest(apiUrl("getconfig"));
    EXPECT_FALSE(config.failed);
    EXPECT_EQ(targetsWith("imagenBMP"), 6u); // still held
    script({});
    worker.join();
    EXPECT_LT(backgroundQueue.size(), 20u);
}

// Something the window asked the worker for (a quotation's state, on opening it) ends a batch
// of pictures: the ones under way finish, no other starts.
TEST_F(ConcurrentTransfersTest, AWindowsRequestToTheWorkerEndsABatchOfPictures) {
    std::thread worker = startBatchOfHeldPictures();
    ASSERT_EQ(targetsWith("imagenBMP"), 6u);
    pushTaskUnique(urgentQueue, RefreshCotizacion, 1);
    script({});
    worker.join();
    EXPECT_EQ(targetsWith("imagenBMP"), 6u);
    EXPECT_EQ(backgroundQueue.size(), 14u);
}

// Changes fetched together are stored in the order they were announced, whatever the order of
// the answers: a deletion after a change stays a deletion, a change after a deletion brings the
// item back, and a second change of an item is fetched only after the first is stored.
TEST_F(ConcurrentTransfersTest, ChangesAreStoredInTheOrderOfTheirNotifications) {
    script({.delayMs = {{7, 1500}}});
    const std::pair<const char*, int> rows[] = {
        {"updateItem", 7}, {"updateItem", 3}, {"delItem", 7},    {"updateItem", 4},
        {"delItem", 9},    {"updateItem", 9}, {"updateItem", 3}, {"updateItem", 11}};
    int rowId = 10;
    for (const auto& [name, item] : rows)
        insertNotificacion(rowId++, 0, name, item, std::to_string(item));

    EXPECT_EQ(processNextNotification(), 1);
    EXPECT_EQ(storedItemIds(), (std::vector<int32_t>{3, 4, 9}));
    EXPECT_EQ(readOldestNotificacion().id, 16); // the second change of item 3 waits its turn
    const auto answeredFirst = answeredIds();
    ASSERT_FALSE(answeredFirst.empty());
    EXPECT_EQ(answeredFirst.back(), 7); // asked first, answered last

    EXPECT_EQ(processNextNotification(), 1);
    EXPECT_EQ(storedItemIds(), (std::vector<int32_t>{3, 4, 9, 11}));
    EXPECT_EQ(readOldestNotificacion().id, 0);
    for (const char* target : {"id=7&", "id=4&", "id=9&", "id=11&"})
        EXPECT_EQ(targetsWith(target), 1u) << target;
    EXPECT_EQ(targetsWith("id=3&"), 2u);
    std::vector<std::string> handled;
    for (const std::string& text : loggedTexts())
        if (text == "updateItem\r\n" || text == "delItem\r\n")
            handled.push_back(text.substr(0, text.size() - 2));
    std::vector<std::string> announced;
    for (const auto& row : rows)
        announced.push_back(row.first);
    EXPECT_EQ(handled, announced);
    EXPECT_TRUE(sleeps.empty());
}

// A fault among six fetches: the others are stored and their rows removed; the failed row,
// and the deletion of the same item behind it, stay in the inbox until the service answers.
// Nothing is stored twice, nothing removed from the inbox unstored.
TEST_F(ConcurrentTransfersTest, AFaultAmongSixFetchesKeepsOnlyWhatItAnnounced) {
    for (const char* mode : faultModes) {
        SCOPED_TRACE(mode);
        execStatement(mainDb(), "DELETE FROM items");
        uiQueue.clear();
        sleeps.clear();
        for (int id = 1; id <= 6; ++id) {
            demoStore->changeItem(id, std::string("Cambiado ") + mode, std::nullopt, std::nullopt,
                                  std::nullopt);
            insertNotificacion(100 + id, 0, "updateItem", id, std::to_string(id));
        }
        insertNotificacion(107, 0, "delItem", 3, "3");
        insertNotificacion(108, 0, "updateItem", 8, "8");
        script({.badId = 3, .badMode = mode});

        EXPECT_EQ(processNextNotification(), 1);
        EXPECT_EQ(storedItemIds(), (std::vector<int32_t>{1, 2, 4, 5, 6, 8}));
        for (const Item& item : loadItems())
            if (item.id != 8) {
                EXPECT_EQ(item.titulo, std::string("Cambiado ") + mode);
            }
        EXPECT_EQ(readOldestNotificacion().id, 103);
        EXPECT_EQ(readOldestNotificaciones(100).size(), 2u); // the change and the deletion of 3
        EXPECT_EQ(sleeps, (std::vector<int>{60}));

        script({});
        EXPECT_EQ(processNextNotification(), 1);
        EXPECT_EQ(storedItemIds(), (std::vector<int32_t>{1, 2, 4, 5, 6, 8}));
        EXPECT_EQ(readOldestNotificaciones(100).size(), 0u);
        std::map<int32_t, int> reloads;
        for (const Tarea& task : uiTasksOtherThanLog())
            if (task.kind == ReloadItemsAndTarifas)
                ++reloads[task.id];
        EXPECT_EQ(reloads,
                  (std::map<int32_t, int>{{1, 1}, {2, 1}, {3, 2}, {4, 1}, {5, 1}, {6, 1}, {8, 1}}));
    }
}

// An item change is acknowledged once its item is stored, in a place the fetches leave free:
// while the last fetch is held, the stored ones are acknowledged; the one whose answer was
// refused is not, and stays in the inbox; the last stored is acknowledged when the inbox has
// nothing more to fetch. None is acknowledged twice.
TEST_F(ConcurrentTransfersTest, ChangesAreAcknowledgedOnceStoredInThePlacesTheFetchesLeave) {
    script({.badId = 5, .badMode = "errorpage", .delayMs = {{30, 800}}});
    for (int id = 1; id <= 30; ++id) {
        insertNotificacion(100 + id, 0, "updateItem", id, std::to_string(id));
        awaitAcknowledgement(100 + id);
    }
    const auto acknowledged = [this] {
        std::multiset<int> ids;
        for (const std::string& target : scripted->targets())
            if (target.find("accion=delnotifid") != std::string::npos)
                ids.insert(std::atoi(target.substr(target.find("&id=") + 4).c_str()));
        return ids;
    };
    std::multiset<int> allButTheLast;
    for (int row = 101; row < 130; ++row)
        if (row != 105)
            allButTheLast.insert(row);

    EXPECT_EQ(processNextNotification(), 1);
    EXPECT_EQ(storedItemIds().size(), 29u);
    EXPECT_EQ(acknowledged(), allButTheLast);
    EXPECT_TRUE(awaitsAcknowledgement(130)); // stored, not yet told

    for (int turn = 0; turn < 5 && processNextNotification() != 0; ++turn) {
    }
    allButTheLast.insert(130);
    EXPECT_EQ(acknowledged(), allButTheLast);
    EXPECT_EQ(readOldestNotificaciones(100).size(), 1u); // item 5's, waiting aside
    EXPECT_TRUE(awaitsAcknowledgement(105));
}

// One in flight is the one-at-a-time worker: a notification per turn, one transfer at once.
TEST_F(ConcurrentTransfersTest, OneInFlightHandlesOneNotificationAtATime) {
    Settings s = settings();
    s.transfersInFlight = 1;
    setSettings(s);
    for (int id = 1; id <= 3; ++id)
        insertNotificacion(id, 0, "updateItem", id, std::to_string(id));
    pushTask(backgroundQueue, DownloadItemImage, 1);
    pushTask(backgroundQueue, DownloadItemImage, 2);
    inboxIdle = true;
    EXPECT_EQ(processNextNotification(), 1);
    EXPECT_EQ(storedItemIds(), (std::vector<int32_t>{1}));
    EXPECT_EQ(runNextWorkerTask(), 1);
    EXPECT_TRUE(fs::exists(itemImagePath(1)));
    EXPECT_FALSE(fs::exists(itemImagePath(2)));
    EXPECT_EQ(transferCounts().mostInFlight, 1);
}

// Every request offers compressed answers; what the caps measure is the text once
// decompressed, in memory, in an answer file and among concurrent transfers alike.
TEST(CompressedAnswers, AreReadDecompressedAndCappedByTheirDecompressedSize) {
    std::string list = "[";
    for (int i = 0; i < 1000; ++i)
        list += std::string(i ? "," : "") + R"({"id":)" + std::to_string(i + 1) +
                R"(,"titulo":"Tornillo de cabeza hexagonal","precio":12.5})";
    list += "]";
    ScriptedServer server([&](const httplib::Request&, httplib::Response& res) {
        res.set_content(list, "application/json");
    });
    const std::string url = server.baseUrl() + "api.php?accion=getall";
    TempWorkingDir dir;
    resetTransferCounts();

    const HttpResponse whole = httpRequest(url);
    ASSERT_FALSE(whole.failed);
    EXPECT_EQ(std::string(whole.body.c_str()), list);
    EXPECT_LT(transferCounts().bytesReceived * 5, static_cast<int64_t>(list.size()));
    for (const std::string& offered : server.acceptEncodings())
        EXPECT_NE(offered.find("gzip"), std::string::npos) << offered;

    size_t elements = 0;
    StreamedArray how{nullptr, nullptr, [&](const Json::Value&) { ++elements; }};
    const auto streamed = [&] {
        elements = 0;
        std::FILE* file = std::fopen("respuesta.json", "wb");
        const HttpResponse r = httpRequestToFile(url, file);
        std::fclose(file);
        if (!r.failed)
            return readStreamedAnswer("respuesta.json", how);
        StreamedAnswer none;
        none.outcome = StreamedAnswer::Outcome::NoAnswer;
        return none;
    };
    EXPECT_EQ(streamed().outcome, StreamedAnswer::Outcome::Stored);
    EXPECT_EQ(elements, 1000u);
    const auto concurrent = httpRequestsConcurrently({url, url}, 2);
    for (const HttpResponse& r : concurrent)
        EXPECT_EQ(std::string(r.body.c_str()), list);

    // Far more than came over the wire, one byte less than the text.
    TransportLimits limits;
    limits.maxBodyBytes = list.size() - 1;
    limits.maxFileBytes = list.size() - 1;
    setTransportLimits(limits);
    EXPECT_TRUE(httpRequest(url).failed);
    EXPECT_EQ(streamed().outcome, StreamedAnswer::Outcome::NoAnswer);
    for (const HttpResponse& r : httpRequestsConcurrently({url, url}, 2))
        EXPECT_TRUE(r.failed);
    setTransportLimits(TransportLimits{});
    dropThreadConnection();
}

namespace {

// A service behind something that forgets idle connections (a NAT, a web server's keep-alive
// limit): each connection answers its first request and says it stays open, then hangs up on
// the next one without a byte.
class ForgetfulService {
  public:
    ForgetfulService() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 64);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] {
            for (;;) {
                const int connection = ::accept(listener_, nullptr, nullptr);
                if (connection < 0)
                    return;
                std::lock_guard lock(mutex_);
                ++connections_;
                workers_.emplace_back([this, connection] { serve(connection); });
            }
        });
    }
    ~ForgetfulService() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        acceptor_.join();
        for (std::thread& worker : workers_)
            worker.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/x"; }
    int connections() {
        std::lock_guard lock(mutex_);
        return connections_;
    }

  private:
    static bool readRequest(int connection) {
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                return false;
            request.append(buffer, static_cast<size_t>(got));
        }
        return true;
    }
    void serve(int connection) {
        if (readRequest(connection)) {
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n"
                                       "Connection: keep-alive\r\n\r\nok";
            ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
            readRequest(connection);
        }
        ::close(connection);
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
    int connections_ = 0;
};

} // namespace

// A request sent on a kept connection that died while idle never reached the service: it goes
// again on a new connection rather than failing. One that fails on a new connection is not
// sent again.
TEST(ConcurrentTransfersOverDeadConnections, ARequestOnAConnectionThatDiedIdleGoesAgain) {
    ForgetfulService service;
    TempWorkingDir dir;
    const std::vector<std::string> urls(6, service.url());
    for (int batch = 0; batch < 3; ++batch) {
        SCOPED_TRACE(batch);
        for (const HttpResponse& answer : httpRequestsConcurrently(urls, 6)) {
            EXPECT_FALSE(answer.failed);
            EXPECT_EQ(std::string(answer.body.c_str()), "ok");
        }
    }
    EXPECT_EQ(service.connections(), 18);
    dropThreadTransferPool();
}
