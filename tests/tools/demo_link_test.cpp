// The demo as a distant service: answers compressed when asked, one bandwidth for every
// connection, and counts of what went over the line.
#include "gzip_stream.h"
#include "support/demo_fixture.h"
#include "sync/service_api.h"

#include <httplib.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

struct Fetched {
    int status = 0;
    std::string encoding; // Content-Encoding as sent
    std::string body;     // as it travelled
};

// A GET with this Accept-Encoding (none when empty), the body left as sent.
Fetched fetchAsSent(int port, const std::string& target, const std::string& acceptEncoding) {
    httplib::Client client("127.0.0.1", port);
    client.set_decompress(false);
    client.set_url_encode(false); // the token goes as it is, "+" and all
    httplib::Headers headers;
    if (!acceptEncoding.empty())
        headers.emplace("Accept-Encoding", acceptEncoding);
    const auto answer = client.Get(target, headers);
    if (!answer)
        return {};
    return {answer->status, answer->get_header_value("Content-Encoding"), answer->body};
}

std::string gunzip(const std::string& compressed) {
    httplib::detail::gzip_decompressor decompressor;
    std::string text;
    decompressor.decompress(compressed.data(), compressed.size(),
                            [&](const char* data, size_t length) {
                                text.append(data, length);
                                return true;
                            });
    return text;
}

} // namespace

TEST(AcceptEncoding, GzipIsTakenWhereTheClientAcceptsIt) {
    const std::pair<const char*, bool> cases[] = {
        {"", false},
        {"gzip", true},
        {"deflate, gzip, br, zstd", true},
        {"GZIP", true},
        {"br;q=1.0, gzip;q=0.5", true},
        {"gzip;q=0", false},
        {"gzip; q=0.0, *", false}, // named, it decides
        {"*", true},
        {"*;q=0", false},
        {"br, zstd", false},
        {"x-gzip", true},
        {"gzipped", false},
    };
    for (const auto& [header, accepted] : cases)
        EXPECT_EQ(acceptsGzip(header), accepted) << header;
}

class DemoLinkTest : public DemoServiceTest {
  protected:
    std::string target(const std::string& action, const std::string& params = {}) {
        return "/api.php?accion=" + action + params + "&token=" + token + "&idd=517";
    }
};

// Each answer decompresses to exactly the plain one, which a client that did not ask still
// gets; the large lists, sent a page at a time, too.
TEST_F(DemoLinkTest, AnswersAreCompressedOnlyWhenAsked) {
    demoStore->generate(DemoSizes{.items = 6000, .priceLists = 2, .clients = 30, .quotations = 3});
    const int port = server->port();
    for (const std::string& path :
         {target("getall"), target("gettipocobroid", "&id=2"), target("getItemId", "&id=7"),
          target("getclientes"), target("getcotizaciones")}) {
        const Fetched plain = fetchAsSent(port, path, "");
        ASSERT_EQ(plain.status, 200) << path;
        EXPECT_EQ(plain.encoding, "") << path;
        for (const char* asked : {"gzip", "deflate, gzip, br, zstd"}) {
            const Fetched compressed = fetchAsSent(port, path, asked);
            EXPECT_EQ(compressed.encoding, "gzip") << path << " " << asked;
            EXPECT_LT(compressed.body.size(), plain.body.size()) << path;
            EXPECT_EQ(gunzip(compressed.body), plain.body) << path << " " << asked;
        }
        EXPECT_EQ(fetchAsSent(port, path, "gzip;q=0").body, plain.body) << path;
    }
    // The catalogue, the bulk of every first day, shrinks several times over.
    const Fetched items = fetchAsSent(port, target("getall"), "gzip");
    EXPECT_GT(fetchAsSent(port, target("getall"), "").body.size(), 4 * items.body.size());
    // Pictures go as they are.
    const Fetched picture = fetchAsSent(port, "/imagenBMP.php?i=7", "gzip");
    EXPECT_EQ(picture.encoding, "");
    EXPECT_TRUE(picture.body.starts_with("BM"));
}

// Three clients at once share one limit: together they take at least as long as their bytes
// need at that rate. The link counts each connection and every byte it carried.
TEST_F(DemoLinkTest, OneBandwidthIsSharedByEveryConnection) {
    demoStore->generate(DemoSizes{.items = 2000, .priceLists = 1, .clients = 1, .quotations = 1});
    const int port = server->port();
    const size_t answerBytes = fetchAsSent(port, target("getall"), "").body.size();
    const ServiceTraffic before = server->traffic();
    constexpr int64_t bitsPerSecond = 16'000'000;
    server->setBandwidth(bitsPerSecond);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::future<Fetched>> clients;
    for (int i = 0; i < 3; ++i)
        clients.push_back(std::async(std::launch::async,
                                     [&] { return fetchAsSent(port, target("getall"), ""); }));
    for (auto& client : clients)
        EXPECT_EQ(client.get().body.size(), answerBytes);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const ServiceTraffic after = server->traffic();
    const auto sent = after.link.bytesSent - before.link.bytesSent;
    EXPECT_GE(sent, static_cast<int64_t>(3 * answerBytes));
    EXPECT_LT(sent, static_cast<int64_t>(3 * answerBytes + 3000)); // and their headers
    // Less the burst the bucket lets through at once.
    EXPECT_GE(seconds, 0.9 * static_cast<double>(sent) * 8 / bitsPerSecond - 0.02);
    EXPECT_EQ(after.link.connectionsAccepted - before.link.connectionsAccepted, 3);
    EXPECT_EQ(after.connectionsWithRequests - before.connectionsWithRequests, 3);
    EXPECT_GT(after.link.bytesReceived, before.link.bytesReceived);
}

// Requests held at the service count as in flight together; one whose answer breaks off
// leaves the count.
TEST_F(DemoLinkTest, RequestsInFlightAreCountedTogether) {
    fault("getconfig", "never");
    const int port = server->port();
    std::vector<std::future<Fetched>> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(std::async(std::launch::async,
                                  [&] { return fetchAsSent(port, target("getconfig"), ""); }));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server->traffic().mostRequestsInFlight < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(server->traffic().mostRequestsInFlight, 3);
    server->setFault("getconfig", std::nullopt);
    for (auto& request : held)
        request.get();

    fault("getall", "refuse");
    EXPECT_NE(fetchAsSent(port, target("getall"), "").status, 200);
    server->setFault("getall", std::nullopt);
    server->restartInFlightCount();
    EXPECT_EQ(server->traffic().mostRequestsInFlight, 0);
}
