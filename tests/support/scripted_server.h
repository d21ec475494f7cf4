#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// An HTTP service on 127.0.0.1 whose every answer the test writes: each request is handed to
// `answer` on one of the server's threads, several at once.
class ScriptedServer {
  public:
    using Answer = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit ScriptedServer(Answer answer) : answer_(std::move(answer)) {
        const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            {
                std::lock_guard lock(mutex_);
                targets_.push_back(req.target);
                acceptEncodings_.push_back(req.get_header_value("Accept-Encoding"));
            }
            answer_(req, res);
        };
        server_.Get(".*", handler);
        server_.Post(".*", handler);
        server_.new_task_queue = [] { return new httplib::ThreadPool(16); };
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 5000 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ScriptedServer() { stop(); }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    void stop() {
        stopping = true;
        server_.stop();
        if (thread_.joinable())
            thread_.join();
    }

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

    std::vector<std::string> targets() const {
        std::lock_guard lock(mutex_);
        return targets_;
    }
    std::vector<std::string> acceptEncodings() const {
        std::lock_guard lock(mutex_);
        return acceptEncodings_;
    }

    // Waits in slices until the condition holds or the server stops; whether it held.
    bool waitUntil(const std::function<bool()>& condition) const {
        return waitUnlessStopping(stopping, condition);
    }

    static bool waitUnlessStopping(const std::atomic<bool>& stopping,
                                   const std::function<bool()>& condition) {
        while (!condition()) {
            if (stopping)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Set before the server stops, so that answers held back end. A handler that was created
    // before the server object may watch a flag of its own instead, set before stop().
    std::atomic<bool> stopping{false};

  private:
    Answer answer_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
    std::vector<std::string> acceptEncodings_;
};

// Ways an answer goes wrong while others are under way.
namespace misbehaviour {

// Announces the whole body, sends half of it and hangs up.
inline void dropMidway(httplib::Response& res, const std::string& body) {
    res.set_content_provider(body.size(), "application/octet-stream",
                             [body](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (offset == 0)
                                     sink.write(body.data(), body.size() / 2);
                                 return false;
                             });
}

// Hangs up without a byte of the answer.
inline void refuse(httplib::Response& res) {
    res.set_content_provider(64, "application/octet-stream",
                             [](size_t, size_t, httplib::DataSink&) { return false; });
}

// One byte every 200 ms, far below any low-speed limit, until the client gives up.
inline void trickle(httplib::Response& res, const std::atomic<bool>& stopping) {
    res.set_content_provider(100000, "application/json",
                             [&stopping](size_t offset, size_t, httplib::DataSink& sink) {
                                 if (stopping)
                                     return false;
                                 sink.write(offset == 0 ? "[" : " ", 1);
                                 std::this_thread::sleep_for(std::chrono::milliseconds(200));
                                 return true;
                             });
}

// Says nothing at all until the server stops.
inline void silence(const std::atomic<bool>& stopping) {
    ScriptedServer::waitUnlessStopping(stopping, [] { return false; });
}

} // namespace misbehaviour
