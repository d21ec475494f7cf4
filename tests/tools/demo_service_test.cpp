#include "demo_files.h"
#include "support/demo_fixture.h"
#include "sync/service_api.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>

namespace {
Json::Value answerOf(const std::string& url) {
    const HttpResponse r = httpRequest(url);
    EXPECT_FALSE(r.failed) << url;
    return parseResponse(r);
}

uint32_t le32(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}
} // namespace

class DemoServiceShapes : public DemoServiceTest {};

TEST_F(DemoServiceShapes, EveryActionAnswersInTheShapeTheClientReads) {
    const Json::Value item = answerOf(apiUrlWithId("getItemId", 7));
    EXPECT_EQ(item["item"]["id"].asInt(), 7);
    for (const char* key : {"codigo", "titulo", "detalle", "buscables", "barcode"})
        EXPECT_TRUE(item["item"][key].isString()) << key;
    EXPECT_TRUE(item["item"]["buscables"].asString().starts_with("*"));
    EXPECT_TRUE(item["item"]["iva"].isNumeric());
    ASSERT_EQ(item["precios"].size(), 2u);
    EXPECT_TRUE(item["precios"][0]["idtc"].isInt());
    EXPECT_TRUE(item["precios"][0]["precio"].isNumeric());

    EXPECT_EQ(answerOf(apiUrl("getall")).size(), 60u);
    EXPECT_EQ(answerOf(apiUrl("getclientes"))["clientes"].size(), 5u);
    EXPECT_EQ(answerOf(apiUrlWithId("getClienteId", 2))["clientes"][0]["id"].asInt(), 2);
    EXPECT_EQ(answerOf(apiUrl("gettipocobro"))[1]["nombre"].asString(), "Mayorista");
    EXPECT_EQ(answerOf(apiUrlWithId("gettipocobroid", 2)).size(), 60u);

    const Json::Value config = answerOf(apiUrl("getconfig"))["config"];
    std::map<std::string, std::string> values;
    for (const auto& c : config)
        values[c["var"].asString()] = c["value"].asString();
    EXPECT_EQ(values["numdec"], "2");
    EXPECT_EQ(values["sepdec"], ",");
    EXPECT_EQ(values["sepmil"], ".");
    EXPECT_EQ(values["divisa"], "$");

    const Json::Value list = answerOf(apiUrl("getcotizaciones"));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_FALSE(list[0].isMember("items")); // list entries come without lines
    const Json::Value one = answerOf(apiUrlWithId("getcotizacionid", 1));
    EXPECT_EQ(one["idcotizacion"].asInt(), 1);
    EXPECT_TRUE(one["items"].isArray());

    EXPECT_EQ(std::string(httpRequest(apiUrl("checktoken")).body.c_str()), "517");
}

TEST_F(DemoServiceShapes, NotificationsAreQueuedUntilAcknowledged) {
    const int64_t id = demoStore->queueNotification("updateItem", 7);
    const Json::Value pending = answerOf(apiUrl("getnotif"));
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0]["id"].asInt64(), id);
    EXPECT_EQ(pending[0]["notificacion"].asString(), "updateItem");
    EXPECT_EQ(pending[0]["datalong"].asInt(), 7);
    httpRequest(apiUrlWithId("delnotifid", id));
    EXPECT_EQ(answerOf(apiUrl("getnotif")).size(), 0u);

    server->setEspera(12);
    const Json::Value withControl = answerOf(apiUrl("getnotif"));
    ASSERT_EQ(withControl.size(), 1u);
    EXPECT_EQ(withControl[0]["id"].asInt(), 0);
    EXPECT_EQ(withControl[0]["notificacion"].asString(), "setEspera");
    EXPECT_EQ(withControl[0]["datalong"].asInt(), 12);
}

TEST_F(DemoServiceShapes, PostedQuotationsComeBackAndInvoicesNeedPrices) {
    const std::string sent = R"({"id":-5,"fecha":1700000000,"titulo":"Obra","nombre":"Ana",
        "dataExtra":"nota","tipocobro":1,"items":[{"iditem":7,"cant":2,"preciou":10.5,"ivap":21,
        "titulo":"Tornillo"}]})";
    const Json::Value created = parseResponse(httpRequest(apiUrl("sendNewCotizacion"), sent));
    const int id = created["idcotizacion"].asInt();
    EXPECT_EQ(id, 5);
    const Json::Value back = answerOf(apiUrlWithId("getcotizacionid", id));
    EXPECT_EQ(back["dataextra"].asString(), "nota");
    EXPECT_EQ(back["items"][0]["codigo"].asString(), "A1007");
    EXPECT_DOUBLE_EQ(back["importe"].asDouble(), 21.0);

    const Json::Value invoice = answerOf(apiUrlWithId("facturar", id));
    EXPECT_GT(invoice["id"].asInt(), 0);
    EXPECT_FALSE(invoice["snfactura"].asString().empty());

    const std::string free =
        R"({"id":-6,"items":[{"iditem":7,"cant":1,"preciou":0,"titulo":"x"}]})";
    const int freeId =
        parseResponse(httpRequest(apiUrl("sendNewCotizacion"), free))["idcotizacion"].asInt();
    const Json::Value refused = answerOf(apiUrlWithId("facturar", freeId));
    EXPECT_EQ(refused["id"].asInt(), 0);
    EXPECT_FALSE(refused["error"].asString().empty());
}

TEST_F(DemoServiceShapes, BadRequestsGetClearAnswers) {
    EXPECT_EQ(httpRequest(apiUrl("noexiste")).status, 400);
    EXPECT_EQ(httpRequest(apiUrl("getItemId", "&id=abc")).status, 400);
    EXPECT_EQ(httpRequest(apiUrl("sendNewCotizacion"), "esto no es json").status, 400);
    writeToken("otro-token-cualquiera");
    EXPECT_TRUE(parseResponse(httpRequest(apiUrl("getall"))).isNull()); // empty for strangers
    EXPECT_EQ(std::string(httpRequest(apiUrl("checktoken")).body.c_str()), "0");
    EXPECT_EQ(httpRequest(apiUrl("getsonido-timbre")).status, 403);
    writeToken(token);
    EXPECT_FALSE(httpRequest(apiUrl("getconfig")).failed); // still serving
}

TEST_F(DemoServiceShapes, FaultModesDoWhatTheySay) {
    const auto kind = [&](const char* mode) {
        fault("getall", mode);
        const HttpResponse r = httpRequest(apiUrl("getall"));
        server->setFault("getall", std::nullopt);
        if (r.failed)
            return std::string("failed");
        const Json::Value v = parseResponse(r);
        if (v == Json::Value(1))
            return std::string("notjson");
        if (v.isObject())
            return std::string("object");
        return std::string(v[0]["id"].isString() ? "strings" : "array");
    };
    EXPECT_EQ(kind("refuse"), "failed");
    EXPECT_EQ(kind("truncate"), "failed");
    EXPECT_EQ(kind("html500"), "notjson");
    EXPECT_EQ(kind("notjson"), "notjson");
    EXPECT_EQ(kind("nested"), "notjson");
    EXPECT_EQ(kind("wrongshape"), "object");
    EXPECT_EQ(kind("strings"), "strings");
    EXPECT_EQ(kind("delay"), "array");
}

TEST_F(DemoServiceShapes, FilesAreRealPicturesSoundsAndDocuments) {
    const std::string bmp = itemBitmap(7);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le32(bmp, 18), 40u);
    EXPECT_EQ(le32(bmp, 22), 40u);
    EXPECT_EQ(le32(bmp, 2), bmp.size());
    EXPECT_NE(itemBitmap(8), bmp);

    const std::string wav = toneWav(880, 0.35);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);

    const auto pdfPath = dir->path() / "presupuesto.pdf";
    ASSERT_TRUE(downloadFile(apiUrlWithId("getpresupuesto", 1), pdfPath.string()));
    const std::string command = "pdfinfo '" + pdfPath.string() + "' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string info;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        info += buffer;
    EXPECT_EQ(::pclose(pipe), 0) << info;
    EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
}

// The large lists go out a page at a time as they are read: the bytes are the whole text's,
// across pages, and a fault still acts on the whole answer.
TEST_F(DemoServiceShapes, LargeListsAreSentInPagesThatMakeTheWholeText) {
    demoStore->generate(DemoSizes{.items = 12001, .priceLists = 2, .clients = 1, .quotations = 1});
    const std::string items = demoStore->itemsJson();
    ASSERT_TRUE(items.starts_with("[{\"id\":1,") && items.ends_with("}]"));
    const std::string prices = demoStore->listPricesJson(2);
    for (const auto& [url, whole] :
         {std::pair{apiUrl("getall"), items}, {apiUrlWithId("gettipocobroid", 2), prices}}) {
        const HttpResponse streamed = httpRequest(url);
        ASSERT_FALSE(streamed.failed) << url;
        EXPECT_EQ(std::string(streamed.body.c_str()), whole) << url;
    }
    EXPECT_EQ(answerOf(apiUrl("getall")).size(), 12001u);

    server->setFault("getall", Fault{.mode = "truncate"});
    const HttpResponse cut = httpRequest(apiUrl("getall"));
    server->setFault("getall", std::nullopt);
    EXPECT_TRUE(cut.failed || std::string(cut.body.c_str()).size() < items.size());

    demoStore->generate(DemoSizes{.items = 0, .priceLists = 1, .clients = 1, .quotations = 1});
    EXPECT_EQ(std::string(httpRequest(apiUrl("getall")).body.c_str()), "[]");
}

// Past its limit of requests served at once the demo answers 429 with Retry-After: 1, and
// counts them; the administration's own requests are never turned away.
TEST_F(DemoServiceShapes, PastItsLimitItAnswersBusyAndCountsThem) {
    server->setMaxInFlight(2);
    fault("getItemId", "delay", 400);
    const std::string url = apiUrlWithId("getItemId", 7);
    std::vector<std::thread> clients;
    std::mutex mutex;
    std::vector<long> statuses;
    std::vector<std::optional<int>> retryAfters;
    for (int i = 0; i < 5; ++i)
        clients.emplace_back([&] {
            const HttpResponse r = httpRequest(url);
            std::lock_guard lock(mutex);
            statuses.push_back(r.status);
            retryAfters.push_back(r.retryAfterSeconds);
            dropThreadConnection();
        });
    for (auto& c : clients)
        c.join();
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<long>{200, 200, 429, 429, 429}));
    EXPECT_EQ(std::count(retryAfters.begin(), retryAfters.end(), std::optional<int>(1)), 3);
    EXPECT_EQ(server->traffic().turnedAway, 3);

    const Json::Value seen =
        json(httpRequest(server->baseUrl() + "admin/connections").body.c_str());
    EXPECT_EQ(seen["turnedAway"].asInt64(), 3);
    EXPECT_EQ(seen["maxInFlight"].asInt(), 2);

    // Set from the administration too; 0 lifts it.
    httpRequest(server->baseUrl() + "admin/limit?n=0");
    EXPECT_EQ(server->maxInFlight(), 0);
}

// "busy": 503 with the Retry-After asked for, before the service does anything, for a while.
TEST_F(DemoServiceShapes, TheBusyFaultAnswers503ForAWhile) {
    const HttpResponse set =
        httpRequest(server->baseUrl() + "admin/fault?accion=*&modo=busy&s=30&durante=1");
    EXPECT_EQ(set.status, 200);
    const HttpResponse busy = httpRequest(apiUrlWithId("getItemId", 7));
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.retryAfterSeconds, std::optional<int>(30));
    EXPECT_EQ(server->traffic().busyAnswers, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const HttpResponse after = httpRequest(apiUrlWithId("getItemId", 7));
    EXPECT_EQ(after.status, 200);
    EXPECT_EQ(parseResponse(after)["item"]["id"].asInt(), 7);
}
