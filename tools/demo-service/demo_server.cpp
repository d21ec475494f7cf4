/*
 * Serves the demo store over HTTP or HTTPS on the loopback address, behind a link that clients
 * connect to and that sets the bandwidth. A request is first counted, and possibly turned away, by
 * the pre-routing handler; then api, picture or admin builds the answer, the post-routing handler
 * may compress it and the logger takes the request out of the counts. Faults set through admin are
 * taken up by api and picture, which let misbehave delay, replace or cut the answer. Answering
 * threads share the counters, the faults and the request log under mutex_. The port and base URL
 * are known only after start.
 */
#include "demo_server.h"

#include "demo_files.h"
#include "gzip_stream.h"
#include "json_text.h"
#include "store/json_read.h"

#include <httplib.h>
#include <json/reader.h>
#include <json/writer.h>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace {

// The whole text has to be a decimal number: "12" gives 12, while "12x", an empty value and a
// missing parameter all give nullopt. Callers therefore cannot tell a malformed number from an
// absent one.
std::optional<int64_t> number(const httplib::Request& req, const char* key) {
    if (!req.has_param(key))
        return std::nullopt;
    const std::string text = req.get_param_value(key);
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Empty text needs its own test: strtoll then leaves end at the terminator, which looks like a
    // complete number.
    if (text.empty() || *end != '\0')
        return std::nullopt;
    return value;
}

// Copies the value with each number turned into its text, at any depth: {"id":7,"l":[1.5]} becomes
// {"id":"7","l":["1.5"]}. Booleans, strings and null stay as they are.
Json::Value numbersAsStrings(const Json::Value& value) {
    if (value.isNumeric() && !value.isBool())
        return Json::Value(value.asString());
    if (value.isArray() || value.isObject()) {
        Json::Value copy = value;
        if (value.isArray())
            for (Json::ArrayIndex i = 0; i < value.size(); ++i)
                copy[i] = numbersAsStrings(value[i]);
        else
            for (const auto& name : value.getMemberNames())
                copy[name] = numbersAsStrings(value[name]);
        return copy;
    }
    return value;
}

// A query value exactly as it stands in the target: the client sends the token unescaped, and
// decoding would turn its "+" into a blank.
std::string rawQueryValue(const std::string& target, const std::string& key) {
    const auto query = target.find('?');
    if (query == std::string::npos)
        return {};
    size_t pos = query + 1;
    while (pos <= target.size()) {
        // The last pair has no "&" after it: find gives npos, which min turns into the end of the
        // target. pos then lands past the end and the loop stops.
        // "/api.php?accion=getall&token=a+b" gives "a+b" for token.
        const auto end = std::min(target.find('&', pos), target.size());
        const std::string pair = target.substr(pos, end - pos);
        if (pair.starts_with(key + "="))
            return pair.substr(key.size() + 1);
        pos = end + 1;
    }
    return {};
}

// The JSON answers' type. With its charset the library never compresses them on its own, so
// the service compresses them itself, in gzip, as a web server configured for JSON does; the
// library still compresses short plain texts by its own rules.
constexpr const char* jsonType = "application/json; charset=utf-8";
// Shorter answers would grow.
constexpr size_t compressFrom = 128;

// The type has to be exactly jsonType, since compressIfAsked compares against it and leaves other
// types alone.
void sendJson(httplib::Response& res, const std::string& body) {
    res.set_content(body, jsonType);
}

bool wantsGzip(const httplib::Request& req) {
    return acceptsGzip(req.get_header_value("Accept-Encoding"));
}

// A whole JSON answer, compressed when the client asked for it.
void compressIfAsked(const httplib::Request& req, httplib::Response& res) {
    // A list sent by sendPages stays out of this: it has no body here, and when compressed it
    // already carries its Content-Encoding.
    if (res.body.size() < compressFrom || res.get_header_value("Content-Type") != jsonType ||
        res.has_header("Content-Encoding") || !wantsGzip(req))
        return;
    res.body = gzipText(res.body);
    res.set_header("Content-Encoding", "gzip");
    res.set_header("Vary", "Accept-Encoding");
    // The library measured the body before this handler ran.
    res.headers.erase("Content-Length");
    // The length has to be that of the compressed body, or the client would wait for bytes that
    // never come.
    res.set_header("Content-Length", std::to_string(res.body.size()));
}

// The answer to an action that needs a known token and is not a file.
// Appends the page of elements after this id to the text; gives the last id written, or 0.
using AnswerPages = std::function<int64_t(int64_t afterId, std::string& out)>;

// What an action leaves for the end of api to send. The defaults suit a JSON object with status
// 200; isArray tells misbehave which shape would be the wrong one. It is also filled by position,
// so the order of the fields matters.
struct Answer {
    std::string body;
    bool isArray = false;
    std::string contentType = "application/json; charset=utf-8";
    int status = 200;
};

// The number of elements asked of the store at a time, which bounds how much of a list is held in
// one chunk when it is sent in pages.
constexpr int answerPageElements = 5000;

// Each call starts after the last id of the one before, until a call gives 0. If pages end at ids
// 5000 and 9000, the calls get 0, 5000 and 9000, and the third gives 0. An empty list comes out as
// "[]".
std::string wholeList(const AnswerPages& pages) {
    std::string out = "[";
    for (int64_t last = 0; (last = pages(last, out)) != 0;) {
    }
    return out + "]";
}

// A large list sent as it is read, so that the client's download runs while the rest is read
// and no answer of a few hundred megabytes is ever built whole.
// Compressed page by page when asked, each page flushed so that the client reads it at once.
void sendPages(httplib::Response& res, AnswerPages pages, bool gzip) {
    // The provider runs after sendPages has returned and is kept as a std::function, which has to
    // be copyable. A shared pointer keeps the compressor alive and lets copies go on with the same
    // gzip stream.
    std::shared_ptr<GzipStream> compressor;
    if (gzip) {
        compressor = std::make_shared<GzipStream>();
        res.set_header("Content-Encoding", "gzip");
        res.set_header("Vary", "Accept-Encoding");
    }
    // The library calls this again and again for the next chunk, so the position in the list lives
    // in the captures, and the lambda is mutable to change them.
    res.set_chunked_content_provider(
        jsonType, [pages = std::move(pages), compressor, last = int64_t{0}, started = false,
                   finished = false](size_t, httplib::DataSink& sink) mutable {
            if (finished)
                return false;
            // The opening bracket goes out with the first page and the closing one with the call
            // that gives 0. An empty list is thus "[]" in a single chunk.
            std::string chunk = started ? "" : "[";
            started = true;
            last = pages(last, chunk);
            if (last == 0) {
                chunk += ']';
                finished = true;
            }
            if (compressor) {
                chunk = compressor->add(chunk);
                // The end of the gzip stream may be written only after the closing bracket was
                // added; a client would take a stream without it as cut short.
                if (finished)
                    chunk += compressor->finish();
            }
            // A failed write means that the client is gone, so no further pages are read from the
            // store.
            if (!sink.write(chunk.data(), chunk.size()))
                return false;
            if (finished)
                sink.done();
            return true;
        });
}

// Action name and tone frequency. The frequency is text so that both columns share a type; api
// converts it with atof. A new sound needs only a row here.
const char* const soundActions[][2] = {
    {"getsonido-timbre", "660"},
    {"getsonido-ml-venta", "880"},
    {"getsonido-ml-pregunta", "740"},
    {"getsonido-ml-atencionflex", "520"},
    {"getsonido-ml-atencionmercadoenvios", "600"},
    {"getsonido-ml-nuevomensaje", "990"},
};

} // namespace

namespace {

// Threads that answer requests: each kept connection holds one while it is open, and a proxy in
// front keeps many connections to carry its streams.
constexpr size_t answeringThreads = 96;

// Files that cannot be read do not stop the construction: the server is returned all the same, and
// start finds it invalid and gives -1.
std::unique_ptr<httplib::Server> makeServer(const std::optional<TlsFiles>& tls) {
    if (!tls)
        return std::make_unique<httplib::Server>();
    auto server = std::make_unique<httplib::SSLServer>(tls->certificate.c_str(), tls->key.c_str());
    if (!server->is_valid())
        std::fprintf(stderr, "no se pudo leer el certificado %s o su clave %s\n",
                     tls->certificate.c_str(), tls->key.c_str());
    return server;
}

} // namespace

// Sets up routes, limits and handlers; nothing listens until start. The handlers keep this, so the
// object has to stay in place while the server runs, and the destructor stops the server before
// the members go.
DemoServer::DemoServer(DemoStore& store, std::string token, int iddinamico,
                       std::optional<TlsFiles> tls)
    : store_(store), token_(std::move(token)), iddinamico_(iddinamico), server_(makeServer(tls)),
      tls_(tls.has_value()) {
    server_->Get("/api.php", [this](const auto& req, auto& res) { api(req, res); });
    server_->Post("/api.php", [this](const auto& req, auto& res) { api(req, res); });
    server_->Get("/imagenBMP.php", [this](const auto& req, auto& res) { picture(req, res); });
    server_->Get(R"(/admin/.*)", [this](const auto& req, auto& res) { admin(req, res); });
    server_->Post(R"(/admin/.*)", [this](const auto& req, auto& res) { admin(req, res); });
    // 64 MiB; the library itself refuses a larger request body with 413.
    server_->set_payload_max_length(64 * 1024 * 1024);
    // A client keeps its connection for as many requests as it likes, as a web server does.
    server_->set_keep_alive_max_count(1000000);
    // Without it Nagle's algorithm holds each answer's last segment until the client's delayed
    // acknowledgement: 40 ms per request on a kept connection.
    server_->set_tcp_nodelay(true);
    // The library takes the pool it is given and deletes it at the end.
    server_->new_task_queue = [] { return new httplib::ThreadPool(answeringThreads); };
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        bool fresh = false;
        bool turnedAway = false;
        // The admin paths are exempt, so the limit can still be raised or lifted while the service
        // is turning requests away.
        const bool limited = !req.path.starts_with("/admin/");
        {
            std::lock_guard lock(mutex_);
            // A connection is known by its remote address and port. insert reports true only the
            // first time a pair is seen, so later requests on a kept connection are not counted as
            // new ones.
            if (openConnections_.insert({req.remote_addr, req.remote_port}).second) {
                ++connectionsOpened_;
                fresh = true;
            }
            // The count is raised before the comparison, so the peak includes this request, and
            // those turned away as well.
            mostRequestsInFlight_ = std::max(mostRequestsInFlight_, ++requestsInFlight_);
            if (limited) {
                const int most = maxInFlight_;
                // With a limit of 2 and two requests being served, the third is turned away. It
                // enters neither servedInFlight_ nor servedConnections_, so the logger has nothing
                // to take back for it.
                turnedAway = most > 0 && servedInFlight_ >= most;
                if (turnedAway) {
                    ++turnedAway_;
                } else {
                    ++servedInFlight_;
                    servedConnections_.insert({req.remote_addr, req.remote_port});
                }
            }
        }
        // The wait comes after the lock is released, so requests wait side by side and not one
        // after another. A latency of 40 ms costs 80 ms on a new connection and 40 ms on a kept
        // one, also for a request turned away.
        const int latency = latencyMs_;
        if (latency > 0) // the handshake of a new connection, then the answer's way back
            std::this_thread::sleep_for(std::chrono::milliseconds(fresh ? 2 * latency : latency));
        if (turnedAway) {
            res.status = 429;
            res.set_header("Retry-After", "1");
            res.set_content("Demasiadas solicitudes a la vez", "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_->set_post_routing_handler(
        [](const httplib::Request& req, httplib::Response& res) { compressIfAsked(req, res); });
    // Called once the answer went out, or failed to.
    server_->set_logger([this](const httplib::Request& req, const httplib::Response&) {
        // requestsInFlight_ goes down for each request logged, as it went up for each one in the
        // pre-routing handler. servedInFlight_ goes down only when the connection was noted as
        // served, which is not so for admin requests and those turned away.
        std::lock_guard lock(mutex_);
        --requestsInFlight_;
        // One request at a time on a connection: the one the limit let in is this one.
        if (servedConnections_.erase({req.remote_addr, req.remote_port}) > 0)
            --servedInFlight_;
    });
}

// A negative number counts as 0, which means no limit.
void DemoServer::setMaxInFlight(int requests) {
    maxInFlight_ = std::max(0, requests);
}

// Replaces the large count set in the constructor. At least one request is allowed, since a
// connection that may carry none would be of no use.
void DemoServer::setRequestsPerConnection(int count) {
    server_->set_keep_alive_max_count(static_cast<size_t>(std::max(1, count)));
}

void DemoServer::setLatency(int milliseconds) {
    latencyMs_ = std::max(0, milliseconds);
}

int64_t DemoServer::connectionsOpened() const {
    std::lock_guard lock(mutex_);
    return connectionsOpened_;
}

void DemoServer::setBandwidth(int64_t bitsPerSecond) {
    link_.bandwidth().setBitsPerSecond(bitsPerSecond);
}

int64_t DemoServer::bandwidth() const {
    return link_.bandwidth().bitsPerSecond();
}

// The link's counts are taken before the lock, so they may be a moment older than the service's
// own figures.
ServiceTraffic DemoServer::traffic() const {
    ServiceTraffic traffic;
    traffic.link = link_.counts();
    std::lock_guard lock(mutex_);
    traffic.connectionsWithRequests = connectionsOpened_;
    traffic.mostRequestsInFlight = mostRequestsInFlight_;
    traffic.turnedAway = turnedAway_;
    traffic.busyAnswers = busyAnswers_;
    return traffic;
}

// The peak restarts from the requests in flight now and not from 0, as those are still being
// answered. Asked through /admin/connections, that includes the asking request itself.
void DemoServer::restartInFlightCount() {
    std::lock_guard lock(mutex_);
    mostRequestsInFlight_ = requestsInFlight_;
}

DemoServer::~DemoServer() {
    stop();
}

// Gives the port that clients use, or -1 when the certificate is not valid, no service port can be
// bound or the link cannot start. The service port is bound first because the link needs it as its
// target.
int DemoServer::start(int port) {
    if (!server_->is_valid())
        return -1;
    // The service listens on a port of its own; clients reach it through the link.
    const int servicePort = server_->bind_to_any_port("127.0.0.1");
    if (servicePort < 0)
        return -1;
    port_ = link_.start(port, servicePort);
    if (port_ < 0)
        return -1;
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // Until the thread listens, stop() would find nothing to stop and the join would hang.
    for (int i = 0; i < 5000 && !server_->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return port_;
}

// stopping_ has to be set first: it ends the waits of the never and trickle faults, which would
// otherwise hold their threads and delay the join. Calling this again is harmless, since the
// thread is no longer joinable, and the destructor relies on that.
void DemoServer::stop() {
    stopping_ = true;
    link_.stop();
    if (server_)
        server_->stop();
    if (thread_.joinable())
        thread_.join();
}

std::string DemoServer::baseUrl() const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + "/";
}

// No fault, or the mode "none", lifts the one set for the action. Setting a fault again starts its
// uses at 0 and gives it a new serial, which releases the requests held by the previous one.
void DemoServer::setFault(const std::string& action, std::optional<Fault> fault) {
    std::lock_guard lock(mutex_);
    if (fault && fault->mode != "none")
        faults_[action] = SetFault{*fault, ++faultSerial_, 0};
    else
        faults_.erase(action);
}

void DemoServer::setEspera(std::optional<int> seconds) {
    std::lock_guard lock(mutex_);
    espera_ = seconds;
}

std::vector<LoggedRequest> DemoServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void DemoServer::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

// The form field json is kept only for a POST; other requests are logged with their method and
// target alone. The entry is built before the lock is taken, to hold it only for the push.
void DemoServer::log(const httplib::Request& req) {
    LoggedRequest entry{req.method, req.target, std::nullopt};
    if (req.method == "POST" && req.has_param("json"))
        entry.json = req.get_param_value("json");
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(entry));
}

// Looks for a fault of the action itself, then for one set for "*", and counts the use. One that
// has run out is passed over, so "*" can still apply. With times 2, the first two requests are hit
// and the third is not; times 0 sets no limit.
std::optional<DemoServer::TakenFault> DemoServer::takeFault(const std::string& action) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    for (const std::string& key : {action, std::string("*")}) {
        const auto found = faults_.find(key);
        if (found == faults_.end())
            continue;
        SetFault& set = found->second;
        const bool live = !set.fault.until || now < *set.fault.until;
        // Spent ones stay set: a request they hold waits until they are lifted.
        const bool spent = set.fault.times > 0 && set.used >= set.fault.times;
        if (!live || spent)
            continue;
        ++set.used;
        // A copy goes out, with its key and serial, because the entry may be changed or erased as
        // soon as the lock is released. stillSet later compares the two serials.
        return TakenFault{set.fault, key, set.serial};
    }
    return std::nullopt;
}

// The serial tells whether it is the same setting: a fault lifted and set again under the same key
// does not count as the one taken.
bool DemoServer::stillSet(const TakenFault& taken) const {
    std::lock_guard lock(mutex_);
    const auto found = faults_.find(taken.key);
    return found != faults_.end() && found->second.serial == taken.serial &&
           (!taken.fault.until || std::chrono::steady_clock::now() < *taken.fault.until);
}

// True means that res holds the final answer and the caller must return at once. False means that
// the caller goes on with the normal one, after a delay, a lifted never or an unknown mode.
bool DemoServer::misbehave(const TakenFault& taken, const std::string& normalBody, bool arrayAnswer,
                           const httplib::Request& req, httplib::Response& res) {
    const Fault& fault = taken.fault;
    const std::string& mode = fault.mode;
    if (mode == "delay") {
        std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
        return false;
    }
    if (mode == "never") {
        // Holds the request until the fault is lifted, changed or over, or the service stops
        // (at most an hour).
        const auto until = std::chrono::steady_clock::now() + std::chrono::hours(1);
        // Looks every 50 ms whether to let go. A lifted or expired fault gives false; the hour
        // running out or the service stopping ends in a 503.
        while (!stopping_ && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (!stillSet(taken))
                return false;
        }
        res.status = 503;
        return true;
    }
    if (mode == "lost") {
        // Hung up in front of the service, before a byte of the answer: the client cannot tell
        // whether anything was done.
        link_.hangUp(req.remote_port);
        res.status = 500;
        res.set_content("", "text/plain");
        return true;
    }
    if (mode == "busy") {
        {
            std::lock_guard lock(mutex_);
            ++busyAnswers_;
        }
        res.status = 503;
        res.set_header("Retry-After", std::to_string(fault.retryAfterSeconds));
        res.set_content("<html><head><title>503 Service Unavailable</title></head><body><h1>"
                        "En mantenimiento</h1></body></html>",
                        "text/html");
        return true;
    }
    if (mode == "html500") {
        res.status = 500;
        res.set_content("<html><head><title>500 Internal Server Error</title></head><body><h1>"
                        "Internal Server Error</h1></body></html>",
                        "text/html");
        return true;
    }
    if (mode == "notjson") {
        res.set_content("Warning: mysql_connect(): Too many connections <br/>", "text/html");
        return true;
    }
    if (mode == "wrongshape") {
        // An action that answers with an array gets an object, and one that answers with something
        // else gets an array, so either way the JSON parses but has the wrong top level.
        sendJson(res, arrayAnswer ? R"({"error":"forma inesperada","data":{"id":7}})" : "[1,2,3]");
        return true;
    }
    if (mode == "strings") {
        // A body that is not JSON, such as plain text, may fail to parse and is then sent
        // unchanged.
        auto value = parseJsonText(normalBody);
        sendJson(res, value ? toJsonText(numbersAsStrings(*value)) : normalBody);
        return true;
    }
    if (mode == "nested") {
        // The brackets balance, so only the depth of 100000 is out of the ordinary; the whole body
        // is 200000 characters.
        sendJson(res, std::string(100000, '[') + std::string(100000, ']'));
        return true;
    }
    if (mode == "trickle") {
        // Two bytes a second: never silent long enough for a low-speed bound to notice.
        const std::string body = normalBody.empty() ? std::string(64, ' ') : normalBody;
        // Of a type the library never compresses: the client gets the bytes as they trickle.
        res.set_content_provider(
            body.size(), jsonType, [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                if (stopping_)
                    return false;
                // min takes care of an odd length: 5 bytes go out as 2, 2 and 1. The 64 blanks
                // take about 32 seconds.
                sink.write(body.data() + offset, std::min<size_t>(2, body.size() - offset));
                std::this_thread::sleep_for(std::chrono::seconds(1));
                return true;
            });
        return true;
    }
    if (mode == "truncate" || mode == "refuse") {
        // Announces the whole body, sends part of it (nothing for refuse) and hangs up.
        const std::string body = normalBody.empty() ? std::string(64, ' ') : normalBody;
        // For the 64 blanks, truncate sends 32 and refuse none, while the announced length stays
        // 64 in both.
        const size_t sent = mode == "refuse" ? 0 : body.size() / 2;
        res.set_content_provider(body.size(), "application/octet-stream",
                                 [body, sent](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset == 0 && sent > 0)
                                         sink.write(body.data(), sent);
                                     // False makes the library give up on the answer and close the
                                     // connection, so the client is left short of the announced
                                     // length.
                                     return false;
                                 });
        return true;
    }
    return false;
}

// Picks the action, fills answer or pages, and sends at the end, so that a fault can still work on
// the finished result. The request is logged first, and thus also when its token is wrong or a
// fault swallows it.
void DemoServer::api(const httplib::Request& req, httplib::Response& res) {
    log(req);
    const std::string action = req.get_param_value("accion");
    // Compared as it stands in the target, not decoded, for the reason given at rawQueryValue.
    const bool tokenOk = rawQueryValue(req.target, "token") == token_;
    const auto id = number(req, "id");
    Answer answer;
    AnswerPages pages; // set for the large lists: sent a page at a time as they are read

    const auto json = [&](const Json::Value& value) {
        answer.body = toJsonText(value);
        answer.isArray = value.isArray();
    };
    const auto file = [&](std::string body, const char* type) {
        answer.body = std::move(body);
        answer.contentType = type;
    };
    // Besides testing, this prepares the 400 answer, so an action that finds no id only has to do
    // nothing more.
    const auto needId = [&]() {
        if (!id) {
            answer.status = 400;
            answer.body = "falta el parámetro id";
            answer.contentType = "text/plain; charset=utf-8";
        }
        return id.has_value();
    };

    // One fault per request, met before the action (busy, or `antes`) or after its effect.
    const auto fault = takeFault(action);
    // A busy service does nothing of what it is asked.
    if (const auto& early = fault;
        early && (early->fault.beforeAction || early->fault.mode == "busy")) {
        // Nothing has been read yet, so the fault gets an empty body. A delay comes back false,
        // and the action below then runs after the wait.
        if (misbehave(*early, std::string(), false, req, res))
            return;
        if (early->fault.mode == "never") {
            res.status = 503; // lifted: the caller gave up long ago, nothing is done
            return;
        }
    }

    // Has to come before the token test, since a wrong token gets the answer "0" here and not an
    // empty body.
    if (action == "checktoken") {
        answer.body = tokenOk ? std::to_string(iddinamico_) : "0";
        answer.contentType = "text/plain";
    } else if (!tokenOk) {
        // What the real service does with an unknown account: nothing usable.
        answer.status = action.starts_with("getsonido") || action == "getfile" ||
                                action == "getfactura" || action == "getpresupuesto"
                            ? 403
                            : 200;
        answer.body = "";
        answer.contentType = "text/plain";
    } else if (action == "getnotif") {
        // The store's call is finished, and its lock released, before this object's lock is taken
        // for espera_.
        Json::Value list = store_.pendingNotifications();
        std::lock_guard lock(mutex_);
        // Made afresh for each poll while espera_ is set and not stored, so delnotifid does not
        // end it; setEspera without a value does.
        if (espera_) {
            Json::Value control(Json::objectValue);
            control["id"] = 0;
            control["notificacion"] = "setEspera";
            control["datalong"] = *espera_;
            control["fecha"] = 0;
            list.append(control);
        }
        json(list);
    } else if (action == "delnotifid") {
        if (needId()) {
            store_.deleteNotification(*id);
            answer.body = "1";
            answer.contentType = "text/plain";
        }
    } else if (action == "getItemId") {
        if (needId())
            json(store_.itemWithPrices(*id));
    } else if (action == "getClienteId") {
        if (needId())
            answer.body = store_.clientsJson(*id);
    } else if (action == "getcotizacionid") {
        if (needId())
            json(store_.quotation(*id));
    } else if (action == "getconfig") {
        json(store_.config());
    } else if (action == "getclientes") {
        answer.body = store_.clientsJson();
    } else if (action == "gettipocobro") {
        json(store_.priceLists());
    } else if (action == "gettipocobroid") {
        if (needId()) {
            // Runs after api has returned when the list is streamed, so the list id is captured by
            // value and no local is captured by reference.
            pages = [this, listId = *id](int64_t after, std::string& out) {
                return store_.appendListPricesJson(listId, after, answerPageElements, out);
            };
            answer.isArray = true;
        }
    } else if (action == "getcotizaciones") {
        answer.body = store_.quotationListJson();
        answer.isArray = true;
    } else if (action == "getall") {
        pages = [this](int64_t after, std::string& out) {
            return store_.appendItemsJson(after, answerPageElements, out);
        };
        answer.isArray = true;
    } else if (action == "getfile") {
        if (req.get_param_value("file") == "icono.svg")
            file(iconSvg(), "image/svg+xml");
        else
            answer = Answer{"no existe", false, "text/plain", 404};
    } else if (action == "sendNewCotizacion" || action == "sendCotizacion") {
        const auto sent = parseJsonText(req.get_param_value("json"));
        // needId is asked only when the JSON is an object. The plain text it prepares for a
        // missing id is then replaced by the same JSON error as for a bad body.
        if (!sent || !sent->isObject() || (action == "sendCotizacion" && !needId())) {
            answer = Answer{R"({"error":"json inválido"})", false,
                            "application/json; charset=utf-8", 400};
        } else {
            Json::Value reply(Json::objectValue);
            const int64_t stored =
                store_.storeSentQuotation(*sent, action == "sendCotizacion" ? *id : 0);
            reply["idcotizacion"] = static_cast<Json::Int64>(stored);
            json(reply);
            // Like the real service: the stored quotation, with its totals, comes back.
            store_.queueNotification("updatecotizacion", stored);
        }
    } else if (action == "facturar") {
        if (needId()) {
            const Json::Value invoiced = store_.invoice(*id);
            json(invoiced);
            // Also true when the invoice existed before, so a repeated request is announced again;
            // a refusal leaves id at 0 and announces nothing.
            if (readNumber(invoiced, "id") > 0)
                store_.queueNotification("updatecotizacion", *id);
        }
    } else if (action == "getfactura" || action == "getpresupuesto") {
        if (needId()) {
            std::string snfactura;
            // The id is an invoice's for getfactura and a quotation's for getpresupuesto.
            // invoicedQuotation also fills in the number that the title needs.
            const Json::Value q = action == "getfactura" ? store_.invoicedQuotation(*id, snfactura)
                                                         : store_.quotation(*id);
            if (q.isObject())
                file(quotationPdf(action == "getfactura" ? "Factura " + snfactura
                                                         : "Presupuesto " + std::to_string(*id),
                                  q),
                     "application/pdf");
            else
                answer = Answer{"no existe", false, "text/plain", 404};
        }
    } else {
        bool sound = false;
        for (const auto& [name, frequency] : soundActions) {
            if (action == name) {
                file(toneWav(std::atof(frequency), 0.35), "audio/wav");
                sound = true;
            }
        }
        if (!sound)
            answer = Answer{"acción desconocida", false, "text/plain; charset=utf-8", 400};
    }

    // A late fault strikes after the action took effect: a save is stored and announced even if
    // the client gets a broken answer or none.
    const auto late =
        fault && !fault->fault.beforeAction && fault->fault.mode != "busy" ? fault : std::nullopt;
    // Only a list without a late fault is streamed, since misbehave needs the whole text to cut,
    // trickle or rewrite it.
    if (pages && !late) {
        sendPages(res, std::move(pages), wantsGzip(req));
        return;
    }
    if (pages)
        answer.body = wholeList(pages); // a fault works on the whole text
    // After a delay, or a never that was lifted, this is false and the normal answer still goes
    // out.
    if (late && misbehave(*late, answer.body, answer.isArray, req, res))
        return;
    res.status = answer.status;
    res.set_content(answer.body, answer.contentType.c_str());
}

void DemoServer::picture(const httplib::Request& req, httplib::Response& res) {
    log(req);
    const auto id = number(req, "i");
    std::string body;
    if (id && store_.itemHasPicture(*id))
        body = itemBitmap(*id);
    // The fault is taken whether or not there is a picture, under the name "imagenBMP" or "*". It
    // strikes once the picture is ready; beforeAction makes no difference here.
    if (const auto fault = takeFault("imagenBMP");
        fault && misbehave(*fault, body, false, req, res))
        return;
    if (body.empty()) {
        res.status = 404;
        res.set_content("<html><body>404 Not Found</body></html>", "text/html");
        return;
    }
    res.set_content(body, "image/bmp");
}

void DemoServer::admin(const httplib::Request& req, httplib::Response& res) {
    // The rest of the path is the command. Each branch starts from a reply with ok true and
    // overturns it on failure; dump, connections and the request list send their own answer and
    // return. None of this enters the request log, as log is not called.
    const std::string what = req.path.substr(std::string("/admin/").size());
    const auto text = [&](const char* key) -> std::optional<std::string> {
        if (!req.has_param(key))
            return std::nullopt;
        return req.get_param_value(key);
    };
    Json::Value reply(Json::objectValue);
    reply["ok"] = true;
    if (what == "notify") {
        const auto name = text("notificacion");
        if (!name) {
            res.status = 400;
            reply["ok"] = false;
            reply["error"] = "falta notificacion";
        } else {
            reply["id"] = static_cast<Json::Int64>(
                store_.queueNotification(*name, number(req, "datalong").value_or(0)));
        }
    } else if (what == "item") {
        const auto id = number(req, "id");
        std::optional<double> precio;
        if (auto p = text("precio"))
            precio = std::atof(p->c_str());
        // Parameters not given are passed as nullopt and not as 0, so a price or stock of 0 can be
        // told from one that was left out.
        if (!id || !store_.changeItem(*id, text("titulo"), number(req, "stock"),
                                      number(req, "lista"), precio)) {
            res.status = 404;
            reply["ok"] = false;
            reply["error"] = "item desconocido";
        }
    } else if (what == "items") {
        // Many items at once, announced in one poll: a supplier's new list.
        reply["changed"] = static_cast<Json::Int64>(store_.changeItems(
            number(req, "desde").value_or(1), number(req, "cantidad").value_or(1)));
    } else if (what == "cotizacion") {
        // Saved at another counter: one line more, announced as any save; an invoiced one is
        // not changed any more.
        const auto id = number(req, "id");
        bool invoiced = false;
        if (id && store_.addQuotationLine(*id, &invoiced)) {
            store_.queueNotification("updatecotizacion", *id);
        } else {
            res.status = invoiced ? 409 : 404;
            reply["ok"] = false;
            reply["error"] = invoiced ? "cotización facturada" : "cotización desconocida";
        }
    } else if (what == "facturar") {
        // Invoiced at another counter, announced as a save is.
        const auto id = number(req, "id");
        // Existence is checked first, so an unknown quotation gets 404, while one that invoice
        // refuses, for having no items or a price of 0, gets 409 with the reason.
        if (!id || !store_.quotation(*id).isObject()) {
            res.status = 404;
            reply["ok"] = false;
            reply["error"] = "cotización desconocida";
        } else {
            bool issued = false;
            const Json::Value invoiced = store_.invoice(*id, &issued);
            if (readNumber64(invoiced, "id") > 0) {
                store_.queueNotification("updatecotizacion", *id);
                reply["id"] = static_cast<Json::Int64>(readNumber64(invoiced, "id"));
                reply["snfactura"] = readText(invoiced, "snfactura");
                // False when the quotation already had its invoice, whose id and number are then
                // given again.
                reply["nueva"] = issued;
            } else {
                res.status = 409;
                reply["ok"] = false;
                reply["error"] = readText(invoiced, "error");
            }
        }
    } else if (what == "nuevos") {
        // No amount means one item; a negative one adds none and a larger one stops at 1000000.
        const int64_t count = std::clamp<int64_t>(number(req, "cantidad").value_or(1), 0, 1000000);
        Json::Value ids(Json::arrayValue);
        for (const int64_t id : store_.addItems(count))
            ids.append(static_cast<Json::Int64>(id));
        reply["ids"] = ids;
    } else if (what == "borrar") {
        const auto id = number(req, "id");
        if (!id || !store_.deleteItem(*id)) {
            res.status = 404;
            reply["ok"] = false;
            reply["error"] = "item desconocido";
        }
    } else if (what == "dump") {
        sendJson(res, store_.dumpJson());
        return;
    } else if (what == "tarifa") {
        const auto list = number(req, "lista");
        if (!list ||
            !store_.changeListPrices(*list, std::atof(text("porcentaje").value_or("5").c_str()))) {
            res.status = 404;
            reply["ok"] = false;
            reply["error"] = "tarifa desconocida";
        }
    } else if (what == "client") {
        const auto id = number(req, "id");
        if (!id || *id <= 0) {
            res.status = 400;
            reply["ok"] = false;
            reply["error"] = "falta id";
        } else {
            store_.changeClient(*id, text("nombre"), text("direccion"));
        }
    } else if (what == "espera") {
        const auto seconds = number(req, "segundos");
        // Leaving the seconds out, or sending something that is not a number, clears the setting.
        setEspera(seconds ? std::optional<int>(static_cast<int>(*seconds)) : std::nullopt);
    } else if (what == "fault") {
        const std::string action = text("accion").value_or("*");
        // Without modo the fault is lifted, and without accion the entry for "*" is meant, not
        // those of single actions.
        const std::string mode = text("modo").value_or("none");
        static const char* const modes[] = {
            "none",    "refuse",   "delay",  "never",   "html500", "notjson", "wrongshape",
            "strings", "truncate", "nested", "trickle", "busy",    "lost"};
        // An unknown mode is refused here because misbehave would take it without complaint and
        // send the normal answer.
        if (std::find(std::begin(modes), std::end(modes), mode) == std::end(modes)) {
            res.status = 400;
            reply["ok"] = false;
            reply["error"] = "modo desconocido";
        } else {
            Fault fault{mode, static_cast<int>(number(req, "ms").value_or(0)),
                        number(req, "antes").value_or(0) != 0};
            fault.retryAfterSeconds = static_cast<int>(number(req, "s").value_or(1));
            // Measured on the steady clock, as in takeFault and stillSet, so a change of the
            // system time neither shortens nor extends the fault.
            if (const auto seconds = number(req, "durante"); seconds && *seconds > 0)
                fault.until = std::chrono::steady_clock::now() + std::chrono::seconds(*seconds);
            // How many requests the fault hits; 0, also the result of a missing or negative
            // number, means no limit.
            fault.times = static_cast<int>(std::max<int64_t>(0, number(req, "veces").value_or(0)));
            setFault(action, fault);
        }
    } else if (what == "limit") {
        // Requests served at once, past which the service answers 429 (0: no limit).
        setMaxInFlight(static_cast<int>(number(req, "n").value_or(0)));
    } else if (what == "latency") {
        setLatency(std::atoi(text("ms").value_or("0").c_str()));
    } else if (what == "bandwidth") {
        // Given in megabits and passed on in bits per second: 2.5 becomes 2500000.
        setBandwidth(static_cast<int64_t>(std::atof(text("mbit").value_or("0").c_str()) * 1e6));
    } else if (what == "connections") {
        // What the service saw: the benchmarks take differences of these.
        if (req.has_param("restart"))
            restartInFlightCount();
        const ServiceTraffic seen = traffic();
        reply["opened"] = static_cast<Json::Int64>(seen.connectionsWithRequests);
        reply["accepted"] = static_cast<Json::Int64>(seen.link.connectionsAccepted);
        reply["bytesSent"] = static_cast<Json::Int64>(seen.link.bytesSent);
        reply["bytesReceived"] = static_cast<Json::Int64>(seen.link.bytesReceived);
        reply["mostInFlight"] = static_cast<Json::Int64>(seen.mostRequestsInFlight);
        reply["turnedAway"] = static_cast<Json::Int64>(seen.turnedAway);
        reply["busyAnswers"] = static_cast<Json::Int64>(seen.busyAnswers);
        reply["maxInFlight"] = maxInFlight_.load();
        sendJson(res, toJsonText(reply));
        return;
    } else if (what == "requests") {
        if (req.has_param("clear")) {
            // Clearing goes on to the common ok reply, while listing answers with a bare array and
            // returns.
            clearRequests();
        } else {
            Json::Value list(Json::arrayValue);
            for (const auto& r : requests()) {
                Json::Value e(Json::objectValue);
                e["method"] = r.method;
                e["target"] = r.target;
                // Null marks a request logged without the json field, as opposed to one that sent
                // it empty.
                e["json"] = r.json ? Json::Value(*r.json) : Json::Value();
                list.append(e);
            }
            sendJson(res, toJsonText(list));
            return;
        }
    } else {
        res.status = 404;
        reply["ok"] = false;
        reply["error"] = "ruta desconocida";
    }
    sendJson(res, toJsonText(reply));
}
