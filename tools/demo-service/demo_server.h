#pragma once

#include "demo_store.h"
#include "shaped_link.h"

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// How an action misbehaves when told to.
struct Fault {
    std::string mode; // refuse, delay, never, html500, notjson, wrongshape, strings, truncate,
                      // nested, trickle, busy (503 with Retry-After, before the action), lost
                      // (the connection hung up with no answer at all)
    int delayMs = 0;
    bool beforeAction = false; // the request goes wrong before the service does anything
    int retryAfterSeconds = 1; // busy: the Retry-After it sends
    // Lifted by itself at this time (a maintenance page for a while); none: until lifted.
    std::optional<std::chrono::steady_clock::time_point> until{};
    int times = 0; // only the next this many requests of the action misbehave; 0: every one
};

struct LoggedRequest {
    std::string method;
    std::string target;              // path with query
    std::optional<std::string> json; // the decoded form field of a POST
};

// A certificate and its private key, both PEM files, for serving https.
struct TlsFiles {
    std::string certificate;
    std::string key;
};

// What the service has seen since it started.
struct ServiceTraffic {
    LinkCounts link;                     // every connection accepted, every byte on the line
    int64_t connectionsWithRequests = 0; // of those, the ones that sent a request
    int64_t mostRequestsInFlight = 0;    // requests answered at once, at most
    int64_t turnedAway = 0;              // answered 429 past the limit of requests served at once
    int64_t busyAnswers = 0;             // answered 503 by the busy fault
};

// The stand-in web service on a loopback port, behind a link that counts what it carries and
// may limit its bandwidth.
class DemoServer {
  public:
    // With tls, it serves https only.
    DemoServer(DemoStore& store, std::string token, int iddinamico,
               std::optional<TlsFiles> tls = std::nullopt);
    ~DemoServer();
    DemoServer(const DemoServer&) = delete;
    DemoServer& operator=(const DemoServer&) = delete;

    // Binds 127.0.0.1 (port 0: any free one) and serves on a thread of its own; gives the port
    // or -1.
    int start(int port);
    void stop();
    int port() const { return port_; }
    std::string baseUrl() const;

    void setFault(const std::string& action, std::optional<Fault> fault); // action "*": all
    void setEspera(std::optional<int> seconds);
    std::vector<LoggedRequest> requests() const;
    void clearRequests();
    // Adds this delay to every new connection and to every answer, as a distant service has.
    void setLatency(int milliseconds);
    // Hangs up a kept connection after this many requests (before start).
    void setRequestsPerConnection(int count);
    // TCP connections that have sent a request since the start.
    int64_t connectionsOpened() const;
    // One limit for every byte sent, over all connections; 0: none.
    void setBandwidth(int64_t bitsPerSecond);
    int64_t bandwidth() const;
    ServiceTraffic traffic() const;
    // The most requests in flight counts again from those in flight now.
    void restartInFlightCount();
    // Past this many requests being served at once (api and pictures), one more is answered 429
    // with Retry-After: 1, as a small host or a rate limiter does; 0: no limit.
    void setMaxInFlight(int requests);
    int maxInFlight() const { return maxInFlight_; }
    const std::string& token() const { return token_; }

  private:
    void api(const httplib::Request& req, httplib::Response& res);
    void picture(const httplib::Request& req, httplib::Response& res);
    void admin(const httplib::Request& req, httplib::Response& res);
    // A fault as set, with what a held request needs to know whether it was lifted.
    struct SetFault {
        Fault fault;
        uint64_t serial = 0;
        int used = 0; // requests it acted on, against its `times`
    };
    struct TakenFault {
        Fault fault;
        std::string key; // the action it was set for, or "*"
        uint64_t serial = 0;
    };
    // The fault this request meets, counted against its `times`.
    std::optional<TakenFault> takeFault(const std::string& action);
    bool stillSet(const TakenFault& taken) const;
    // Answers per the fault; false when the normal answer should be given.
    bool misbehave(const TakenFault& taken, const std::string& normalBody, bool arrayAnswer,
                   const httplib::Request& req, httplib::Response& res);
    void log(const httplib::Request& req);

    DemoStore& store_;
    std::string token_;
    int iddinamico_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = -1;
    bool tls_ = false;
    std::atomic<bool> stopping_{false};

    mutable std::mutex mutex_;
    std::map<std::string, SetFault> faults_;
    uint64_t faultSerial_ = 0;
    std::optional<int> espera_;
    std::vector<LoggedRequest> requests_;
    std::atomic<int> latencyMs_{0};
    std::set<std::pair<std::string, int>> openConnections_; // remote address and port
    int64_t connectionsOpened_ = 0;
    int64_t requestsInFlight_ = 0;
    int64_t mostRequestsInFlight_ = 0;
    std::atomic<int> maxInFlight_{0};
    int64_t servedInFlight_ = 0; // of those in flight, the ones the limit let in
    std::set<std::pair<std::string, int>> servedConnections_; // whose request it let in
    int64_t turnedAway_ = 0;
    int64_t busyAnswers_ = 0;
    ShapedLink link_; // stopped before the service behind it
};
