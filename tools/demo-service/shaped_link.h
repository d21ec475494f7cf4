#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

// What the line in front of the service has carried since the start.
struct LinkCounts {
    int64_t connectionsAccepted = 0;
    int64_t bytesSent = 0;     // to the clients, as they travel: TLS records, headers and all
    int64_t bytesReceived = 0; // from the clients
};

// One rate limit for every byte the service sends, whatever connection carries it: a token
// bucket shared by all, so that more connections cannot buy more bandwidth.
class SharedBandwidth {
  public:
    // 0: no limit.
    void setBitsPerSecond(int64_t bits);
    int64_t bitsPerSecond() const;
    // Waits until these bytes may go (or stopping is set); the wait grows with what every
    // connection sent before.
    void take(size_t bytes, const std::atomic<bool>& stopping);

  private:
    mutable std::mutex mutex_;
    int64_t bytesPerSecond_ = 0;
    double tokens_ = 0; // below zero: owed by the bytes already let through
    std::chrono::steady_clock::time_point refilled_{};
};

// A relay on a loopback port in front of the service's own port: it carries each accepted
// connection's bytes to a connection of its own to the service and back, counting them and
// holding the answers to the shared bandwidth. Transparent to TLS, which it only carries.
class ShapedLink {
  public:
    ShapedLink() = default;
    ~ShapedLink();
    ShapedLink(const ShapedLink&) = delete;
    ShapedLink& operator=(const ShapedLink&) = delete;

    // Listens on 127.0.0.1:port (0: any free one) and carries to 127.0.0.1:servicePort; gives
    // the port listened on, or -1.
    int start(int port, int servicePort);
    // Hangs up every connection and stops listening.
    void stop();

    SharedBandwidth& bandwidth() { return bandwidth_; }
    const SharedBandwidth& bandwidth() const { return bandwidth_; }
    LinkCounts counts() const;
    // Hangs up on the client whose connection reaches the service from this port, before any
    // more of the service's answer reaches it: an answer lost on the way. False when none.
    bool hangUp(int servicePeerPort);

  private:
    struct Connection {
        int client = -1;
        int service = -1;
        int servicePeerPort = 0; // the port the service sees this connection come from
        std::thread thread;
        std::atomic<bool> finished{false};
    };
    void acceptConnections();
    void carry(Connection& connection);
    // Joins the threads of connections that ended.
    void reapFinished();

    int listener_ = -1;
    int servicePort_ = 0;
    std::thread acceptor_;
    std::atomic<bool> stopping_{false};
    SharedBandwidth bandwidth_;
    std::atomic<int64_t> accepted_{0};
    std::atomic<int64_t> sent_{0};
    std::atomic<int64_t> received_{0};
    std::mutex connectionsMutex_;
    std::list<std::unique_ptr<Connection>> connections_;
};
