/*
 * Runs the demo service on real HTTP requests and compares its answers with its store, with its
 * administration dump or with fixed values. The tests share what the fixture holds: the server,
 * its store and the token that goes into the URLs. A fault or limit set on the server acts on
 * later requests until it is cleared, spent or out of time, so the order of steps inside a test
 * matters. The later tests go from a request to its effect in the dump, where sequence numbers
 * tell what came first.
 */
#include "demo_files.h"
#include "support/demo_fixture.h"
#include "sync/service_api.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace {
// A transport failure is recorded with EXPECT, since ASSERT cannot be used in a function that
// returns a value; the test then goes on with whatever the reply parses to. The HTTP status is not
// checked here.
Json::Value answerOf(const std::string& url) {
    const HttpResponse r = httpRequest(url);
    EXPECT_FALSE(r.failed) << url;
    return parseResponse(r);
}

// Reads four bytes, lowest first: 28 00 00 00 in hex gives 40. The cast through unsigned char
// keeps a byte of 0x80 or more from being sign-extended over the higher ones. The caller must see
// that at + 3 lies inside the string.
uint32_t le32(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}
} // namespace

class DemoServiceShapes : public DemoServiceTest {};

// The counts checked here are those of the store as the fixture hands it over: 60 items, two price
// lists, five clients and four quotations.
TEST_F(DemoServiceShapes, EveryActionAnswersInTheShapeTheClientReads) {
    const Json::Value item = answerOf(apiUrlWithId("getItemId", 7));
    EXPECT_EQ(item["item"]["id"].asInt(), 7);
    for (const char* key : {"codigo", "titulo", "detalle", "buscables", "barcode"})
        EXPECT_TRUE(item["item"][key].isString()) << key;
    EXPECT_TRUE(item["item"]["buscables"].asString().starts_with("*"));
    EXPECT_TRUE(item["item"]["iva"].isNumeric());
    // ASSERT, because the next lines index into the array and would mean nothing on an empty one.
    ASSERT_EQ(item["precios"].size(), 2u);
    EXPECT_TRUE(item["precios"][0]["idtc"].isInt());
    EXPECT_TRUE(item["precios"][0]["precio"].isNumeric());

    EXPECT_EQ(answerOf(apiUrl("getall")).size(), 60u);
    EXPECT_EQ(answerOf(apiUrl("getclientes"))["clientes"].size(), 5u);
    EXPECT_EQ(answerOf(apiUrlWithId("getClienteId", 2))["clientes"][0]["id"].asInt(), 2);
    EXPECT_EQ(answerOf(apiUrl("gettipocobro"))[1]["nombre"].asString(), "Mayorista");
    // List 2 has a price for each of the 60 items, so its answer is as long as the catalogue.
    EXPECT_EQ(answerOf(apiUrlWithId("gettipocobroid", 2)).size(), 60u);

    const Json::Value config = answerOf(apiUrl("getconfig"))["config"];
    // The configuration arrives as an array of var and value pairs. Gathered into a map, it can be
    // checked in whatever order it came; a missing variable reads as empty text and fails its
    // check.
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

    // Going through c_str() ends the text at the first zero byte, so one at the end of the body
    // does not spoil the comparison. A token the service knows is answered with 517, a strange one
    // with 0.
    EXPECT_EQ(std::string(httpRequest(apiUrl("checktoken")).body.c_str()), "517");
}

TEST_F(DemoServiceShapes, NotificationsAreQueuedUntilAcknowledged) {
    const int64_t id = demoStore->queueNotification("updateItem", 7);
    const Json::Value pending = answerOf(apiUrl("getnotif"));
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0]["id"].asInt64(), id);
    EXPECT_EQ(pending[0]["notificacion"].asString(), "updateItem");
    EXPECT_EQ(pending[0]["datalong"].asInt(), 7);
    // The acknowledgement names the id read above, and once it is in, the queue reads empty.
    httpRequest(apiUrlWithId("delnotifid", id));
    EXPECT_EQ(answerOf(apiUrl("getnotif")).size(), 0u);

    // Nothing is queued by now, so the single entry that follows is the setting itself, carried in
    // the form of a notification: id 0, and the 12 in datalong.
    server->setEspera(12);
    const Json::Value withControl = answerOf(apiUrl("getnotif"));
    ASSERT_EQ(withControl.size(), 1u);
    EXPECT_EQ(withControl[0]["id"].asInt(), 0);
    EXPECT_EQ(withControl[0]["notificacion"].asString(), "setEspera");
    EXPECT_EQ(withControl[0]["datalong"].asInt(), 12);
}

TEST_F(DemoServiceShapes, PostedQuotationsComeBackAndInvoicesNeedPrices) {
    // The id goes out negative and the service gives its own: with four quotations in the store,
    // this one becomes 5.
    const std::string sent = R"({"id":-5,"fecha":1700000000,"titulo":"Obra","nombre":"Ana",
        "dataExtra":"nota","tipocobro":1,"items":[{"iditem":7,"cant":2,"preciou":10.5,"ivap":21,
        "titulo":"Tornillo"}]})";
    const Json::Value created = parseResponse(httpRequest(apiUrl("sendNewCotizacion"), sent));
    const int id = created["idcotizacion"].asInt();
    EXPECT_EQ(id, 5);
    const Json::Value back = answerOf(apiUrlWithId("getcotizacionid", id));
    // Sent as dataExtra, it comes back as dataextra: the key changes case between the two
    // directions.
    EXPECT_EQ(back["dataextra"].asString(), "nota");
    // The posted line had no codigo; the service fills it in from item 7.
    EXPECT_EQ(back["items"][0]["codigo"].asString(), "A1007");
    // Two units at 10.5 make 21. The ivap of the line, also 21, is not added on top of that.
    EXPECT_DOUBLE_EQ(back["importe"].asDouble(), 21.0);

    const Json::Value invoice = answerOf(apiUrlWithId("facturar", id));
    EXPECT_GT(invoice["id"].asInt(), 0);
    EXPECT_FALSE(invoice["snfactura"].asString().empty());

    // The same kind of quotation with a line at price 0: it can be saved, but the invoice is
    // refused with id 0 and an error text.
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
    // From here on the URLs carry this other token, until the fixture's own is written back below;
    // the last check depends on that.
    writeToken("otro-token-cualquiera");
    EXPECT_TRUE(parseResponse(httpRequest(apiUrl("getall"))).isNull()); // empty for strangers
    EXPECT_EQ(std::string(httpRequest(apiUrl("checktoken")).body.c_str()), "0");
    // For a sound, a strange token gets a plain 403, where the list above came back as an empty
    // answer.
    EXPECT_EQ(httpRequest(apiUrl("getsonido-timbre")).status, 403);
    writeToken(token);
    EXPECT_FALSE(httpRequest(apiUrl("getconfig")).failed); // still serving
}

TEST_F(DemoServiceShapes, FaultModesDoWhatTheySay) {
    // Sets the fault, makes one request and clears the fault before looking at the reply, so that
    // no mode leaks into the next. The reply is then boiled down to one word, tested from the
    // coarsest damage to the finest.
    const auto kind = [&](const char* mode) {
        fault("getall", mode);
        const HttpResponse r = httpRequest(apiUrl("getall"));
        server->setFault("getall", std::nullopt);
        if (r.failed)
            return std::string("failed");
        const Json::Value v = parseResponse(r);
        // A bare number 1 is what the tests take as the mark of a body that could not be used as
        // JSON.
        if (v == Json::Value(1))
            return std::string("notjson");
        if (v.isObject())
            return std::string("object");
        // Both remaining cases are arrays; the type of the first id tells a list whose numbers
        // came as text from a good one.
        return std::string(v[0]["id"].isString() ? "strings" : "array");
    };
    EXPECT_EQ(kind("refuse"), "failed");
    EXPECT_EQ(kind("truncate"), "failed");
    // An error page with status 500 is still an answer that arrived, so it is not "failed" but a
    // body that does not parse.
    EXPECT_EQ(kind("html500"), "notjson");
    EXPECT_EQ(kind("notjson"), "notjson");
    EXPECT_EQ(kind("nested"), "notjson");
    EXPECT_EQ(kind("wrongshape"), "object");
    EXPECT_EQ(kind("strings"), "strings");
    // A delayed answer is late but whole, so it counts as a good array.
    EXPECT_EQ(kind("delay"), "array");
}

TEST_F(DemoServiceShapes, FilesAreRealPicturesSoundsAndDocuments) {
    const std::string bmp = itemBitmap(7);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    // In a BMP header the width is at byte 18, the height at 22 and the size of the whole file at
    // 2, each low byte first.
    EXPECT_EQ(le32(bmp, 18), 40u);
    EXPECT_EQ(le32(bmp, 22), 40u);
    EXPECT_EQ(le32(bmp, 2), bmp.size());
    // Two items must not share one picture, or a client showing the wrong one would go unnoticed.
    EXPECT_NE(itemBitmap(8), bmp);

    const std::string wav = toneWav(880, 0.35);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    // The RIFF size leaves out the eight bytes of its own tag and length. The data size at byte 40
    // leaves out the whole 44-byte header.
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);

    const auto pdfPath = dir->path() / "presupuesto.pdf";
    ASSERT_TRUE(downloadFile(apiUrlWithId("getpresupuesto", 1), pdfPath.string()));
    // Needs pdfinfo on the machine. Where it is missing, the shell's error joins the output
    // through 2>&1 and the exit code is not 0, so the test fails with the reason shown.
    const std::string command = "pdfinfo '" + pdfPath.string() + "' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string info;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        info += buffer;
    // Closing the pipe waits for the program and gives its exit status, so it has to come after
    // the output has been read to its end.
    EXPECT_EQ(::pclose(pipe), 0) << info;
    EXPECT_NE(info.find("Pages:"), std::string::npos) << info;
}

// The large lists go out a page at a time as they are read: the bytes are the whole text's,
// across pages, and a fault still acts on the whole answer.
TEST_F(DemoServiceShapes, LargeListsAreSentInPagesThatMakeTheWholeText) {
    demoStore->generate(DemoSizes{.items = 12001, .priceLists = 2, .clients = 1, .quotations = 1});
    // The expected text is taken straight from the store, without passing through the server, so a
    // byte lost or doubled where two pages meet shows up as a difference.
    const std::string items = demoStore->itemsJson();
    // Checks the reference itself first: a whole array from the first item to the closing bracket.
    // Otherwise two equally broken texts would compare as equal.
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
    // A cut answer may show up as a failed transfer or as a shorter body; both will do, the whole
    // text will not.
    EXPECT_TRUE(cut.failed || std::string(cut.body.c_str()).size() < items.size());

    // With no items there is no row to page through, yet the brackets must still be sent for the
    // client to read an empty list.
    demoStore->generate(DemoSizes{.items = 0, .priceLists = 1, .clients = 1, .quotations = 1});
    EXPECT_EQ(std::string(httpRequest(apiUrl("getall")).body.c_str()), "[]");
}

// Past its limit of requests served at once the demo answers 429 with Retry-After: 1, and
// counts them; the administration's own requests are never turned away.
TEST_F(DemoServiceShapes, PastItsLimitItAnswersBusyAndCountsThem) {
    server->setMaxInFlight(2);
    // The delay keeps the first two requests in flight for 400 ms, long enough for the other three
    // to find both places taken.
    fault("getItemId", "delay", 400);
    const std::string url = apiUrlWithId("getItemId", 7);
    std::vector<std::thread> clients;
    std::mutex mutex;
    std::vector<long> statuses;
    std::vector<std::optional<int>> retryAfters;
    for (int i = 0; i < 5; ++i)
        clients.emplace_back([&] {
            const HttpResponse r = httpRequest(url);
            // The five threads share both vectors, so each adds its results under the lock. They
            // arrive in no fixed order, which is why the statuses are sorted before the
            // comparison.
            std::lock_guard lock(mutex);
            statuses.push_back(r.status);
            retryAfters.push_back(r.retryAfterSeconds);
            dropThreadConnection();
        });
    for (auto& c : clients)
        c.join();
    std::sort(statuses.begin(), statuses.end());
    EXPECT_EQ(statuses, (std::vector<long>{200, 200, 429, 429, 429}));
    // Exactly three carry a Retry-After of 1, the same number as the 429 answers.
    EXPECT_EQ(std::count(retryAfters.begin(), retryAfters.end(), std::optional<int>(1)), 3);
    EXPECT_EQ(server->traffic().turnedAway, 3);

    // The same figures as seen from outside, through the administration.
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
    // The star puts the fault on every action, s is the Retry-After to send and durante how many
    // seconds the fault lasts.
    const HttpResponse set =
        httpRequest(server->baseUrl() + "admin/fault?accion=*&modo=busy&s=30&durante=1");
    EXPECT_EQ(set.status, 200);
    const HttpResponse busy = httpRequest(apiUrlWithId("getItemId", 7));
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.retryAfterSeconds, std::optional<int>(30));
    EXPECT_EQ(server->traffic().busyAnswers, 1);
    // A little more than the one second asked for. Nobody clears the fault: the normal answer
    // below shows that it ended by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const HttpResponse after = httpRequest(apiUrlWithId("getItemId", 7));
    EXPECT_EQ(after.status, 200);
    EXPECT_EQ(parseResponse(after)["item"]["id"].asInt(), 7);
}

// What the demo holds, as its dump shows it to the checkers of a simulated day, and the
// merchant's actions that change it.
class DemoServiceDump : public DemoServiceTest {
  protected:
    // The base URL already ends in a slash, so only the part after admin/ is passed, with its
    // parameters.
    std::string admin(const std::string& what) const { return server->baseUrl() + "admin/" + what; }
    Json::Value dump() { return answerOf(admin("dump")); }

    // Gives a null value when no entry matches, so callers can test for presence with isObject().
    // Another key searches by something else, such as invoices by their idcotizacion.
    static Json::Value byId(const Json::Value& list, int64_t id, const char* key = "id") {
        for (const auto& e : list)
            if (e[key].asInt64() == id)
                return e;
        return Json::Value();
    }
    // Returns the first quotation with this title, so a test that relies on it needs titles that
    // are not repeated.
    static Json::Value whereTitle(const Json::Value& quotations, const std::string& titulo) {
        for (const auto& q : quotations)
            if (q["titulo"].asString() == titulo)
                return q;
        return Json::Value();
    }
    // Saves a quotation with one line and returns the id the service gave it. The title goes into
    // the JSON unescaped, so it must hold no quotes or backslashes.
    int64_t sendNew(const std::string& titulo, int iditem = 7, int cant = 2) {
        const std::string sent = R"({"id":-1,"titulo":")" + titulo + R"(","nombre":"Ana",)" +
                                 R"("tipocobro":2,"items":[{"iditem":)" + std::to_string(iditem) +
                                 R"(,"cant":)" + std::to_string(cant) +
                                 R"(,"preciou":10.5,"ivap":21,"titulo":"x"}]})";
        return parseResponse(httpRequest(apiUrl("sendNewCotizacion"), sent))["idcotizacion"]
            .asInt64();
    }
};

TEST_F(DemoServiceDump, ShowsItemsWithPricesListsQuotationsAndEveryInvoice) {
    Json::Value d = dump();
    ASSERT_EQ(d["items"].size(), 60u);
    const Json::Value item = byId(d["items"], 7);
    const Json::Value served = answerOf(apiUrlWithId("getItemId", 7));
    EXPECT_EQ(item["titulo"], served["item"]["titulo"]);
    EXPECT_EQ(item["codigo"].asString(), "A1007");
    EXPECT_EQ(item["barcode"].asString(), "7790000000007");
    EXPECT_EQ(item["stock"], served["item"]["stock"]);
    // No change has been made to the item since the store was generated, which the dump shows as
    // 0.
    EXPECT_EQ(item["cambio"].asInt64(), 0);
    ASSERT_EQ(item["precios"].size(), 2u);
    // The two shapes differ: the item's answer lists its prices with an idtc each, the dump keys
    // them by that id as text.
    for (const auto& p : served["precios"])
        EXPECT_DOUBLE_EQ(item["precios"][p["idtc"].asString()].asDouble(), p["precio"].asDouble());
    EXPECT_EQ(d["tarifas"][1]["nombre"].asString(), "Mayorista");
    ASSERT_EQ(d["cotizaciones"].size(), 4u);
    EXPECT_EQ(d["cotizaciones"][0]["lineas"].size(),
              answerOf(apiUrlWithId("getcotizacionid", 1))["items"].size());
    EXPECT_TRUE(d["facturas"].empty());

    // A save, its invoice, and a save the service accepts after the invoice.
    const int64_t id = sendNew("Obra");
    d = dump();
    Json::Value q = byId(d["cotizaciones"], id);
    EXPECT_EQ(q["titulo"].asString(), "Obra");
    EXPECT_EQ(q["nombre"].asString(), "Ana");
    EXPECT_EQ(q["tipocobro"].asInt(), 2);
    // A line in the dump is a pair of item and quantity: the defaults of sendNew, two of item 7,
    // give [7,2].
    EXPECT_EQ(q["lineas"], json("[[7,2]]"));
    EXPECT_EQ(q["idfactura"].asInt(), 0);
    EXPECT_FALSE(q["cambiadaTrasFactura"].asBool());

    const Json::Value invoice = answerOf(apiUrlWithId("facturar", id));
    ASSERT_GT(invoice["id"].asInt(), 0);
    answerOf(apiUrlWithId("facturar", id)); // asked again: the same invoice, not another
    const std::string changed = R"({"titulo":"Obra","items":[{"iditem":8,"cant":1,
        "preciou":3,"titulo":"y"}]})";
    EXPECT_EQ(
        parseResponse(httpRequest(apiUrlWithId("sendCotizacion", id), changed))["idcotizacion"]
            .asInt64(),
        id);
    // A dump is a snapshot, so it has to be fetched again to see the invoice and the save that
    // followed.
    d = dump();
    // One invoice although it was asked for twice.
    ASSERT_EQ(d["facturas"].size(), 1u);
    EXPECT_EQ(d["facturas"][0]["id"], invoice["id"]);
    EXPECT_EQ(d["facturas"][0]["idcotizacion"].asInt64(), id);
    EXPECT_EQ(d["facturas"][0]["snfactura"], invoice["snfactura"]);
    EXPECT_GT(d["facturas"][0]["seq"].asInt64(), 0);
    q = byId(d["cotizaciones"], id);
    EXPECT_EQ(q["idfactura"], invoice["id"]);
    EXPECT_EQ(q["snfactura"], invoice["snfactura"]);
    // The later save took hold: one unit of item 8 replaces the two of item 7, while the quotation
    // keeps its invoice and is marked as changed after it.
    EXPECT_EQ(q["lineas"], json("[[8,1]]"));
    EXPECT_TRUE(q["cambiadaTrasFactura"].asBool());

    // Another counter may not change it any more; an open one it may.
    EXPECT_EQ(httpRequest(admin("cotizacion?id=" + std::to_string(id))).status, 409);
    // The refused change left the lines as they were.
    EXPECT_EQ(byId(dump()["cotizaciones"], id)["lineas"], json("[[8,1]]"));
    EXPECT_EQ(httpRequest(admin("cotizacion?id=1")).status, 200);
    EXPECT_EQ(httpRequest(admin("cotizacion?id=99")).status, 404);
}

// Whatever the action, a fault set without `antes` acts once its effect is in: the dump holds
// the effect while the client got no usable answer; `veces=1` spends the fault on one request.
// Each faulty request goes on a fresh connection: on a kept one, a hang-up before any byte of
// the answer makes the client's transport send the request again by itself.
TEST_F(DemoServiceDump, FaultsActAfterTheEffectOfEveryAction) {
    // The URLs and checks of a case look up their id here by tag, so its prepare step has to run
    // first; an unknown tag would quietly give 0.
    std::map<std::string, int64_t> made; // per tag: the quotation, invoice or notification
    const auto newQuotation = [&](const std::string& tag) { made[tag] = sendNew("Base " + tag); };
    // One action under test: what must exist beforehand, the request to send, and how the dump
    // shows that its effect is in. No prepare step may call the case's own action, since that
    // would spend the fault too early.
    struct Case {
        const char* action;
        std::function<void(const std::string& tag)> prepare;
        std::function<std::string(const std::string& tag)> url;
        std::function<std::string(const std::string& tag)> body;
        std::function<bool(const Json::Value& dump, const std::string& tag)> done;
    };
    const auto noBody = [](const std::string&) { return std::string(); };
    const auto nothing = [](const std::string&) {};
    // Fetching a document leaves no trace in the dump, so these cases rest on the reply and the
    // request count alone.
    const auto readOnly = [](const Json::Value&, const std::string&) { return true; };
    // The tag is the title, so the saved quotation can be found in the dump even though the answer
    // with its id was lost.
    const auto titled = [](const std::string& tag) {
        return R"({"id":-3,"titulo":")" + tag + R"(","items":[]})";
    };
    const std::vector<Case> cases = {
        {"sendNewCotizacion", nothing,
         [](const std::string&) { return apiUrl("sendNewCotizacion"); }, titled,
         [](const Json::Value& d, const std::string& tag) {
             return whereTitle(d["cotizaciones"], tag).isObject();
         }},
        {"sendCotizacion", newQuotation,
         [&](const std::string& tag) { return apiUrlWithId("sendCotizacion", made[tag]); }, titled,
         [&](const Json::Value& d, const std::string& tag) {
             return byId(d["cotizaciones"], made[tag])["titulo"].asString() == tag;
         }},
        {"facturar", newQuotation,
         [&](const std::string& tag) { return apiUrlWithId("facturar", made[tag]); }, noBody,
         [&](const Json::Value& d, const std::string& tag) {
             // Found through the quotation it belongs to, because the invoice's own id was in the
             // answer that never arrived.
             return byId(d["facturas"], made[tag], "idcotizacion").isObject();
         }},
        {"delnotifid",
         [&](const std::string& tag) { made[tag] = demoStore->queueNotification("updateItem", 7); },
         [&](const std::string& tag) { return apiUrlWithId("delnotifid", made[tag]); }, noBody,
         [&](const Json::Value& d, const std::string& tag) {
             // An acknowledged notification has to move from one list to the other, not appear in
             // both.
             return byId(d["notificaciones"]["reconocidas"], made[tag]).isObject() &&
                    !byId(d["notificaciones"]["pendientes"], made[tag]).isObject();
         }},
        {"getpresupuesto", nothing,
         [](const std::string&) { return apiUrlWithId("getpresupuesto", 1); }, noBody, readOnly},
        {"getfactura",
         [&](const std::string& tag) {
             newQuotation(tag);
             // The entry first holds the quotation and is then overwritten with its invoice, which
             // is the id getfactura asks for.
             made[tag] = answerOf(apiUrlWithId("facturar", made[tag]))["id"].asInt64();
         },
         [&](const std::string& tag) { return apiUrlWithId("getfactura", made[tag]); }, noBody,
         readOnly},
    };
    // The connection is dropped after the preparation, as that makes requests of its own and would
    // leave a kept connection behind.
    const auto send = [&](const Case& c, const std::string& tag) {
        c.prepare(tag);
        dropThreadConnection();
        return httpRequest(c.url(tag), c.body(tag));
    };
    for (const std::string mode : {"lost", "refuse", "truncate", "html500"}) {
        for (const auto& c : cases) {
            // For instance "facturar-lost": each pair of action and mode works on its own data, so
            // the effect of one cannot pass for that of another.
            const std::string tag = std::string(c.action) + "-" + mode;
            ASSERT_EQ(httpRequest(admin(std::string("fault?accion=") + c.action + "&modo=" + mode +
                                        "&veces=1"))
                          .status,
                      200);
            // Counted before sending; exactly one more afterwards proves that the request was not
            // quietly sent again.
            const size_t before = requestsWith(std::string("accion=") + c.action);
            const HttpResponse r = send(c, tag);
            // In the html500 mode an answer does arrive, with status 500; the other modes have to
            // fail in transport.
            EXPECT_TRUE(r.failed || r.status == 500) << tag;
            if (mode == "lost") {
                EXPECT_TRUE(r.failed) << tag;
                EXPECT_EQ(r.status, 0) << tag << ": nothing at all arrives";
            }
            EXPECT_EQ(requestsWith(std::string("accion=") + c.action), before + 1) << tag;
            EXPECT_TRUE(c.done(dump(), tag)) << tag;
            // Spent: the next request of the action is answered as usual.
            const HttpResponse next = send(c, tag + "-again");
            EXPECT_FALSE(next.failed) << tag;
            EXPECT_EQ(next.status, 200) << tag;
            EXPECT_TRUE(c.done(dump(), tag + "-again")) << tag;
        }
    }
}

TEST_F(DemoServiceDump, AcknowledgedNotificationsAreKeptWithTheirSequence) {
    // One rising sequence numbers the item's change, its notification and the acknowledgement, in
    // that order. The checks below follow it: cambio is lower than seq, and seq lower than ackSeq.
    ASSERT_EQ(httpRequest(admin("item?id=7&lista=2&precio=5")).status, 200);
    Json::Value d = dump();
    const int64_t changedAt = byId(d["items"], 7)["cambio"].asInt64();
    EXPECT_GT(changedAt, 0);
    EXPECT_DOUBLE_EQ(byId(d["items"], 7)["precios"]["2"].asDouble(), 5);
    ASSERT_EQ(d["notificaciones"]["pendientes"].size(), 1u);
    const Json::Value pending = d["notificaciones"]["pendientes"][0];
    EXPECT_EQ(pending["notificacion"].asString(), "updateItem");
    EXPECT_EQ(pending["datalong"].asInt(), 7);
    EXPECT_GT(pending["seq"].asInt64(), changedAt);

    // The second acknowledgement is answered with "1" like the first, so a client that lost the
    // answer can repeat it, but it adds no second record.
    for (int twice = 0; twice < 2; ++twice)
        EXPECT_EQ(
            std::string(
                httpRequest(apiUrlWithId("delnotifid", pending["id"].asInt64())).body.c_str()),
            "1");
    EXPECT_EQ(answerOf(apiUrl("getnotif")).size(), 0u);
    d = dump();
    EXPECT_TRUE(d["notificaciones"]["pendientes"].empty());
    ASSERT_EQ(d["notificaciones"]["reconocidas"].size(), 1u) << "the first acknowledgement stands";
    const Json::Value acked = d["notificaciones"]["reconocidas"][0];
    EXPECT_EQ(acked["id"], pending["id"]);
    EXPECT_EQ(acked["seq"], pending["seq"]);
    EXPECT_GT(acked["ackSeq"].asInt64(), pending["seq"].asInt64());

    // Changed after the acknowledgement: a checker sees it by the numbers alone.
    const Json::Value untouched = byId(d["items"], 8);
    // A change to the stock alone must move the item's number past the acknowledgement, while item
    // 8 stays exactly as it was.
    httpRequest(admin("item?id=7&stock=3"));
    d = dump();
    EXPECT_GT(byId(d["items"], 7)["cambio"].asInt64(), acked["ackSeq"].asInt64());
    EXPECT_EQ(byId(d["items"], 8), untouched);
    // A whole list's prices change every item priced in it.
    httpRequest(admin("tarifa?lista=1&porcentaje=10"));
    d = dump();
    for (const auto& item : d["items"])
        EXPECT_GT(item["cambio"].asInt64(), acked["ackSeq"].asInt64()) << item["id"].asInt64();
    EXPECT_GT(d["seq"].asInt64(), 0);
}

// The merchant's new items, deleted items and invoices from another counter are stored and
// announced as the service announces them.
TEST_F(DemoServiceDump, MerchantActionsAreStoredAndAnnounced) {
    struct Case {
        std::string what;
        int status;
        std::vector<std::pair<std::string, int64_t>> announced;
    };
    // The rows run in order on one store and build on each other: item 9 is gone the second time,
    // and quotation 3 cannot be changed because the row before invoiced it. New ids follow on from
    // the 60 items present.
    const std::vector<Case> cases = {
        {"nuevos?cantidad=3", 200, {{"updateItem", 61}, {"updateItem", 62}, {"updateItem", 63}}},
        {"borrar?id=9", 200, {{"delItem", 9}}},
        {"borrar?id=9", 404, {}},
        {"facturar?id=3", 200, {{"updatecotizacion", 3}}},
        {"facturar?id=99", 404, {}},
        {"cotizacion?id=3", 409, {}},
        {"nuevos?cantidad=1", 200, {{"updateItem", 64}}}, // a deleted id is never given again
        {"borrar?id=64", 200, {{"delItem", 64}}},
        {"nuevos?cantidad=1", 200, {{"updateItem", 65}}},
    };
    for (const auto& c : cases) {
        // Nothing is acknowledged between rows, so the queue only grows and what a row announced
        // is the tail from this point on. A refused action must add nothing.
        const size_t before = demoStore->pendingNotifications().size();
        EXPECT_EQ(httpRequest(admin(c.what)).status, c.status) << c.what;
        const Json::Value pending = answerOf(apiUrl("getnotif"));
        ASSERT_EQ(pending.size(), before + c.announced.size()) << c.what;
        for (size_t i = 0; i < c.announced.size(); ++i) {
            EXPECT_EQ(pending[Json::ArrayIndex(before + i)]["notificacion"].asString(),
                      c.announced[i].first)
                << c.what;
            EXPECT_EQ(pending[Json::ArrayIndex(before + i)]["datalong"].asInt64(),
                      c.announced[i].second)
                << c.what;
        }
    }

    const Json::Value added = answerOf(apiUrlWithId("getItemId", 61));
    // Code and barcode follow from the id as they do for generated items: A1007 and 7790000000007
    // for item 7, A1061 and 7790000000061 here.
    EXPECT_EQ(added["item"]["barcode"].asString(), "7790000000061");
    EXPECT_EQ(added["item"]["codigo"].asString(), "A1061");
    EXPECT_TRUE(added["item"]["buscables"].asString().starts_with("*"));
    ASSERT_EQ(added["precios"].size(), 2u);
    EXPECT_GT(added["precios"][1]["precio"].asDouble(), 0);
    EXPECT_TRUE(answerOf(apiUrlWithId("getItemId", 9))["item"].isNull());
    const Json::Value all = answerOf(apiUrl("getall"));
    // Five were added, 61 to 65, and two deleted, 9 and 64, which leaves 63.
    EXPECT_EQ(all.size(), 60u + 5u - 2u);
    EXPECT_EQ(answerOf(apiUrlWithId("gettipocobroid", 2)).size(), all.size());

    const Json::Value d = dump();
    EXPECT_EQ(d["items"].size(), all.size());
    EXPECT_GT(byId(d["items"], 61)["cambio"].asInt64(), 0);
    EXPECT_EQ(d["borrados"].size(), 2u);
    // Deleted items are listed in the order they were deleted, so 9 comes before 64.
    EXPECT_EQ(d["borrados"][0]["id"].asInt(), 9);
    const Json::Value invoiced = answerOf(apiUrlWithId("getcotizacionid", 3));
    EXPECT_GT(invoiced["idfactura"].asInt(), 0);
    ASSERT_EQ(d["facturas"].size(), 1u);
    EXPECT_EQ(d["facturas"][0]["idcotizacion"].asInt(), 3);

    // Asked again: the same invoice, announced again, as the service's own action does.
    const Json::Value again = json(httpRequest(admin("facturar?id=3")).body.c_str());
    EXPECT_FALSE(again["nueva"].asBool());
    EXPECT_EQ(again["id"], invoiced["idfactura"]);
    EXPECT_EQ(dump()["facturas"].size(), 1u);
}

// `veces`: only the next so many requests of the action misbehave.
TEST_F(DemoServiceDump, AFaultCanBeSpentOnAFewRequests) {
    // Four requests against a fault good for two: the first two get 500 and the rest are served,
    // without the fault being cleared.
    httpRequest(admin("fault?accion=getItemId&modo=html500&veces=2"));
    std::vector<long> statuses;
    for (int i = 0; i < 4; ++i)
        statuses.push_back(httpRequest(apiUrlWithId("getItemId", 7)).status);
    EXPECT_EQ(statuses, (std::vector<long>{500, 500, 200, 200}));
    // An unknown mode is refused when it is set, so a misspelt one cannot pass for a fault that
    // does nothing.
    EXPECT_EQ(httpRequest(admin("fault?accion=getItemId&modo=perdido")).status, 400);
}
