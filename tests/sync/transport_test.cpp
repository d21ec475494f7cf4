#include "support/demo_fixture.h"
#include "sync/request_health.h"
#include "sync/service_api.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {
HttpResponse answered(const std::string& body) {
    HttpResponse r;
    r.body = body;
    r.body.push_back('\0');
    return r;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
} // namespace

TEST(ParseResponse, OnlyJsonIsUsable) {
    EXPECT_TRUE(parseResponse(answered("")).isNull());
    EXPECT_TRUE(parseResponse(answered("1")).isNull()); // too short to be read
    EXPECT_TRUE(parseResponse(answered("[]")).isArray());
    EXPECT_EQ(parseResponse(answered("<html>500</html>")), Json::Value(1));
    EXPECT_EQ(parseResponse(answered(std::string(100000, '[') + std::string(100000, ']'))),
              Json::Value(1));
    Json::Value object;
    object["a"] = 1;
    EXPECT_EQ(parseResponse(answered("{\"a\":1} sobra")), object); // the rest is ignored
}

TEST(ServiceApi, NumberTextReadsLikeAtol) {
    const std::pair<std::string, int64_t> cases[] = {{"  42abc", 42}, {"abc", 0}, {"-3", -3},
                                                     {"0", 0},        {"", 0},    {"57\n", 57}};
    for (const auto& [body, value] : cases)
        EXPECT_EQ(readNumberText(body), value) << body;
}

class TransportTest : public DemoServiceTest {};

TEST_F(TransportTest, UrlsCarryTheStoredTokenUnescapedAndTheDynamicId) {
    writeIddinamico(57);
    EXPECT_EQ(apiUrl("getconfig"), server->baseUrl() + "api.php?accion=getconfig&token=" +
                                       std::string(token) + "&idd=57");
    EXPECT_EQ(apiUrlWithId("getItemId", -5),
              server->baseUrl() + "api.php?accion=getItemId&id=-5&token=" + token + "&idd=57");
    EXPECT_EQ(itemPictureUrl(12), server->baseUrl() + "imagenBMP.php?i=12&s=40");
    ASSERT_TRUE(execStatement(mainDb(), "DELETE FROM user"));
    EXPECT_TRUE(apiUrl("getconfig").ends_with("&idd=-1"));
}

TEST_F(TransportTest, AFormBodyArrivesAsOneFieldWithTheSameBytes) {
    const std::string body = R"({"t":"a&b=c+d e ñandú % ü"})";
    const HttpResponse get =
        httpRequest(server->baseUrl() + "api.php?accion=checktoken&token=" + token);
    EXPECT_FALSE(get.failed);
    EXPECT_EQ(std::string(get.body.c_str()), "517");
    EXPECT_EQ(get.body.back(), '\0');

    const HttpResponse post = httpRequest(apiUrlWithId("sendCotizacion", 3), body);
    EXPECT_FALSE(post.failed);
    const auto requests = server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[1].method, "POST");
    ASSERT_TRUE(requests[1].json);
    EXPECT_EQ(*requests[1].json, body);
    EXPECT_EQ(requests[1].target.find("ñandú"), std::string::npos); // never in the URL
}

TEST_F(TransportTest, AnErrorPageIsAnAnswerButNotJson) {
    fault("getconfig", "html500");
    const HttpResponse r = httpRequest(apiUrl("getconfig"));
    EXPECT_FALSE(r.failed);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(parseResponse(r), Json::Value(1));
}

TEST_F(TransportTest, ASilentServiceIsGivenUpWithinTheBounds) {
    TransportLimits limits;
    limits.lowSpeedTimeSeconds = 1;
    setTransportLimits(limits);
    fault("getnotif", "never");
    const auto start = std::chrono::steady_clock::now();
    const HttpResponse r = httpRequest(apiUrl("getnotif"));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    server->setFault("getnotif", std::nullopt);
    EXPECT_TRUE(r.failed);
    EXPECT_LT(elapsed, std::chrono::seconds(10));
}

// Two bytes a second are far below the low-speed limit: the transfer is abandoned once the
// low-speed time has passed, long before the overall bound. It is a failure like any other:
// the log says why once, and the status line hears of it and of the next success.
TEST_F(TransportTest, ATricklingAnswerIsAbandonedBelowTheLowSpeedLimit) {
    TransportLimits limits;
    limits.lowSpeedTimeSeconds = 1;
    limits.totalTimeSeconds = 600;
    setTransportLimits(limits);
    resetRequestHealth();
    uiQueue.clear();
    fault("getItemId", "trickle");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(httpRequest(apiUrlWithId("getItemId", 7)).failed);
    EXPECT_TRUE(httpRequest(apiUrlWithId("getItemId", 7)).failed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    server->setFault("getItemId", std::nullopt);
    dropThreadConnection();
    EXPECT_TRUE(lastRequestFailed());
    EXPECT_FALSE(httpRequest(apiUrlWithId("getItemId", 7)).failed);
    EXPECT_FALSE(lastRequestFailed());

    std::vector<int32_t> states;
    int causesLogged = 0;
    for (const Tarea& task : uiQueue.snapshot()) {
        if (task.kind == ConnectionState)
            states.push_back(task.id);
        if (task.kind == LogLine && task.text.find("Fallo la conexión (") != std::string::npos) {
            ++causesLogged;
            EXPECT_EQ(task.text.find(token), std::string::npos) << task.text;
        }
    }
    EXPECT_EQ(states, (std::vector<int32_t>{ConnectedWithErrors, Connected}));
    EXPECT_EQ(causesLogged, 1); // the same cause twice is logged once
    uiQueue.clear();
}

// A trickle above the low-speed limit is ended by the overall bound.
TEST_F(TransportTest, ATricklingServiceIsGivenUpAtTheOverallBound) {
    TransportLimits limits;
    limits.lowSpeedBytesPerSecond = 1;
    limits.lowSpeedTimeSeconds = 30;
    limits.totalTimeSeconds = 2;
    setTransportLimits(limits);
    fault("getconfig", "trickle");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(httpRequest(apiUrl("getconfig")).failed);
    {
        const ScopedRequestTimeLimit uiBound(1); // the UI thread's, shorter still
        EXPECT_TRUE(httpRequest(apiUrl("getconfig")).failed);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    server->setFault("getconfig", std::nullopt);
    dropThreadConnection();
}

// The cause of a failure goes to standard error, the token never.
TEST_F(TransportTest, AFailedRequestSaysWhyWithoutTheToken) {
    stopService();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(httpRequest(apiUrl("getnotif")).failed);
    EXPECT_FALSE(downloadFile(itemPictureUrl(7), "imagen.bmp"));
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string line = "Fallo la conexión (" + server->baseUrl() + "api.php getnotif): ";
    const size_t at = said.find(line);
    ASSERT_NE(at, std::string::npos) << said;
    EXPECT_NE(said[at + line.size()], '\n') << said; // curl's reason follows
    EXPECT_NE(said.find("imagenBMP.php): "), std::string::npos) << said;
    EXPECT_EQ(said.find(token), std::string::npos);
    EXPECT_EQ(said.find("token"), std::string::npos);
}

TEST_F(TransportTest, AnOversizedAnswerFailsInsteadOfFillingMemory) {
    TransportLimits limits;
    limits.maxBodyBytes = 1000;
    setTransportLimits(limits);
    EXPECT_TRUE(httpRequest(apiUrl("getall")).failed);
}

TEST_F(TransportTest, DownloadsReplaceTheFileOnlyWithACompleteGoodAnswer) {
    const fs::path picture = dir->path() / "quiltra-data-pic.bmp";
    std::ofstream(picture, std::ios::binary) << "viejo";

    struct Case {
        const char* mode;
        DownloadResult result;
    };
    for (const Case c :
         {Case{"truncate", DownloadResult::Failed}, Case{"refuse", DownloadResult::Failed},
          Case{"html500", DownloadResult::Failed}}) {
        fault("imagenBMP", c.mode);
        EXPECT_EQ(downloadFileResult(itemPictureUrl(7), picture.string()), c.result) << c.mode;
        EXPECT_EQ(readFile(picture), "viejo") << c.mode;
        EXPECT_FALSE(fs::exists(picture.string() + ".tmp")) << c.mode;
    }
    // An error page or text answered with 200 is not the picture.
    for (const char* mode : {"notjson", "wrongshape"}) {
        fault("imagenBMP", mode);
        EXPECT_EQ(downloadFileResult(itemPictureUrl(7), picture.string(), bitmapSignature),
                  DownloadResult::Failed)
            << mode;
        EXPECT_EQ(readFile(picture), "viejo") << mode;
        EXPECT_FALSE(fs::exists(picture.string() + ".tmp")) << mode;
    }
    server->setFault("imagenBMP", std::nullopt);

    // A file that cannot be put in place is a failure, not a success.
    const fs::path blocked = dir->path() / "ocupado.bmp";
    fs::create_directories(blocked / "dentro");
    EXPECT_EQ(downloadFileResult(itemPictureUrl(7), blocked.string(), bitmapSignature),
              DownloadResult::Failed);
    EXPECT_FALSE(fs::exists(blocked.string() + ".tmp"));

    // Item 50 has no picture: the service says 404.
    EXPECT_EQ(downloadFileResult(itemPictureUrl(50), picture.string()), DownloadResult::Refused);
    EXPECT_EQ(readFile(picture), "viejo");

    uiQueue.clear();
    EXPECT_EQ(downloadFileResult(itemPictureUrl(7), picture.string(), bitmapSignature),
              DownloadResult::Stored);
    EXPECT_EQ(readFile(picture).size(), 4854u);
    EXPECT_FALSE(fs::exists(picture.string() + ".tmp"));
    const auto texts = loggedTexts();
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts.front(), "Descargando archivo: " + picture.string() + "\r\n");
    EXPECT_TRUE(texts[1].starts_with("Descargando ") && texts[1].ends_with(" bytes.\r\n"));
    EXPECT_EQ(texts[texts.size() - 2], "Descargando Ok.\r\n");
    EXPECT_EQ(texts.back(), " Ok\n");
}

TEST_F(TransportTest, EachDownloadCountsItsOwnBytes) {
    const fs::path a = dir->path() / "a.bmp";
    const fs::path b = dir->path() / "b.bmp";
    for (const fs::path& picture : {a, b}) {
        uiQueue.clear();
        ASSERT_TRUE(downloadFile(itemPictureUrl(1), picture.string()));
        std::vector<int64_t> counts;
        for (const auto& text : loggedTexts())
            if (text.starts_with("Descargando ") && text.ends_with(" bytes.\r\n"))
                counts.push_back(std::stoll(text.substr(12)));
        ASSERT_FALSE(counts.empty());
        // Each line is how much of this picture has arrived: it ends at the picture's size.
        EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
        EXPECT_EQ(counts.back(), static_cast<int64_t>(fs::file_size(picture)));
    }
}

// One connection serves a thread's requests; one the service dropped is opened again.
TEST_F(TransportTest, AThreadKeepsItsConnectionAndReopensADroppedOne) {
    const int64_t before = server->connectionsOpened();
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(httpRequest(apiUrl("getconfig")).failed);
    EXPECT_TRUE(downloadFile(itemPictureUrl(1), (dir->path() / "a.bmp").string()));
    EXPECT_EQ(server->connectionsOpened() - before, 1);

    // A service that hangs up after every second request: the next one opens a new connection
    // and succeeds.
    // On a port of its own: the old one may be taken by another test meanwhile.
    stopService();
    server = std::make_unique<DemoServer>(*demoStore, token, 517);
    server->setRequestsPerConnection(2);
    ASSERT_GT(server->start(0), 0);
    Settings s = settings();
    s.serviceBaseUrl = server->baseUrl();
    setSettings(s);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(httpRequest(apiUrl("getconfig")).failed) << i;
    EXPECT_EQ(server->connectionsOpened(), 3);

    setConnectionReuse(false);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(httpRequest(apiUrl("getconfig")).failed);
    setConnectionReuse(true);
    EXPECT_EQ(server->connectionsOpened(), 6);
}

// A save or an invoice whose answer is lost after the service acted, on a connection kept from
// the request before: it reaches the service once, whatever libcurl does with dead connections
// (a second request could be a second quotation or a second invoice).
TEST_F(TransportTest, AnActionWhoseAnswerIsLostReachesTheServiceOnce) {
    struct Case {
        const char* action;
        std::function<HttpResponse()> send;
    };
    const Case cases[] = {
        {"sendNewCotizacion",
         [] {
             return httpRequest(apiUrl("sendNewCotizacion"), R"({"titulo":"una vez","items":[]})");
         }},
        {"facturar", [] { return httpRequestOnce(apiUrlWithId("facturar", 1)); }},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"lost", "refuse"}) {
            SCOPED_TRACE(std::string(c.action) + " " + mode);
            server->clearRequests();
            EXPECT_FALSE(httpRequest(apiUrl("getconfig")).failed); // the connection is kept
            Fault lost{mode};
            lost.times = 1;
            server->setFault(c.action, lost);
            EXPECT_TRUE(c.send().failed);
            EXPECT_EQ(requestsWith(c.action), 1u);
            server->setFault(c.action, std::nullopt);
        }
    }
}

// A failure noted inside the worker's transaction while the window's request succeeds: the
// status line's last state is the one that holds, whichever thread noted it and when its
// other tasks reach the window.
TEST(RequestHealth, TheLastStateQueuedIsTheCurrentOne) {
    resetRequestHealth();
    uiQueue.clear();
    std::thread worker([] {
        holdUiTasks(); // the worker's tasks wait for its commit
        noteRequestFailed("api.php getall", "se cortó");
        std::thread window([] { noteRequestSucceeded(); });
        window.join();
        releaseUiTasks();
    });
    worker.join();
    std::vector<int32_t> states;
    for (const Tarea& task : uiQueue.snapshot())
        if (task.kind == ConnectionState)
            states.push_back(task.id);
    EXPECT_FALSE(lastRequestFailed());
    EXPECT_EQ(states, (std::vector<int32_t>{ConnectedWithErrors, Connected}));
    uiQueue.clear();
    resetRequestHealth();
}

// The log's running count of downloaded bytes passes 2 GiB, as a first day at a million items
// does, and keeps counting up.
TEST(DownloadCount, PassesTwoGibibytes) {
    const int64_t before = countDownloadedBytes(0);
    const int64_t past = countDownloadedBytes(size_t{1} << 31);
    EXPECT_EQ(past, before + (int64_t{1} << 31));
    EXPECT_EQ(countDownloadedBytes(4096), past + 4096);
}
