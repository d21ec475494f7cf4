#pragma once

#include "core/settings.h"
#include "demo_store.h"
#include "self_signed_certificate.h"
#include "support/child_process.h"
#include "sync/http_transport.h"

#include <json/reader.h>

#include <arpa/inet.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

// The line between the counter and the service, as the benchmarks set it up.
struct ServiceLink {
    int latencyMs = 0;
    int bandwidthMbit = 0; // 0: as fast as loopback goes
    bool tls = false;      // https with the demo's self-signed certificate
    bool http2 = false;    // the demo behind nghttpx, which speaks HTTP/2 over TLS
    bool far() const { return bandwidthMbit > 0 || tls || http2; }
    std::string describe() const {
        std::string text = std::to_string(latencyMs) + " ms, " +
                           (bandwidthMbit > 0 ? std::to_string(bandwidthMbit) + " Mbit/s"
                                              : std::string("no bandwidth limit"));
        if (http2)
            text += ", HTTP/2 through nghttpx (TLS)";
        else if (tls)
            text += ", TLS";
        return text;
    }
};

// The demo service as a process of its own, and nghttpx in front of it for HTTP/2.
struct DemoService {
    std::unique_ptr<ChildProcess> demo;
    std::unique_ptr<ChildProcess> proxy;
    std::string demoUrl;            // the demo's own address: its control interface
    std::filesystem::path proxyLog; // nghttpx's access log, one line a request
    void kill() {
        if (proxy)
            proxy->kill();
        demo->kill();
    }
};

namespace demo_service_detail {

inline int freePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

inline const char* const nghttpxPath = "/usr/sbin/nghttpx";

} // namespace demo_service_detail

// Starts the demo service, generating a merchant of this size with its state in dir, behind
// the link asked for, and points the settings at it (the certificate as the authority over
// TLS). Nothing (after saying why) when it did not start.
inline std::unique_ptr<DemoService> startDemoService(const std::filesystem::path& dir,
                                                     const DemoSizes& size,
                                                     const std::string& token,
                                                     const ServiceLink& link = {}) {
    using namespace demo_service_detail;
    auto service = std::make_unique<DemoService>();
    std::vector<std::string> args{"--port",       "0",
                                  "--state",      (dir / "service.db").string(),
                                  "--items",      std::to_string(size.items),
                                  "--lists",      std::to_string(size.priceLists),
                                  "--clients",    std::to_string(size.clients),
                                  "--quotations", std::to_string(size.quotations),
                                  "--seed",       std::to_string(size.seed),
                                  "--token",      token};
    const std::string certificate = (dir / "demo-cert.pem").string();
    const std::string key = (dir / "demo-key.pem").string();
    if (link.tls || link.http2) {
        if (!writeSelfSignedCertificate(certificate, key, "IP:127.0.0.1,DNS:localhost")) {
            std::fprintf(stderr, "could not write the demo's certificate\n");
            return nullptr;
        }
    }
    // Behind nghttpx the demo speaks plain HTTP/1.1; nghttpx holds the certificate.
    if (link.tls && !link.http2)
        args.insert(args.end(), {"--tls-cert", certificate, "--tls-key", key});
    service->demo = std::make_unique<ChildProcess>(DEMO_SERVICE_PATH, args, dir.string());
    if (!service->demo->waitForOutput("Token de la cuenta demo")) {
        std::fprintf(stderr, "the demo service did not start:\n%s\n",
                     service->demo->output().c_str());
        return nullptr;
    }
    const std::string& output = service->demo->output();
    const auto at = output.find("://127.0.0.1:");
    const auto begin = output.rfind(' ', at) + 1;
    service->demoUrl = output.substr(begin, output.find('\n', at) - begin);
    Settings s = defaultSettings();
    s.serviceBaseUrl = service->demoUrl;
    if (link.tls || link.http2)
        s.caFile = certificate;
    if (link.http2) {
        if (access(nghttpxPath, X_OK) != 0) {
            std::fprintf(stderr, "--http2 needs nghttpx (Debian package nghttp2-proxy; "
                                 "scripts/bench-far.sh installs it)\n");
            return nullptr;
        }
        const int demoPort = std::atoi(service->demoUrl.c_str() + service->demoUrl.rfind(':') + 1);
        const int port = freePort();
        service->proxyLog = dir / "nghttpx-access.log";
        service->proxy = std::make_unique<ChildProcess>(
            nghttpxPath,
            std::vector<std::string>{
                "--frontend=127.0.0.1," + std::to_string(port),
                "--backend=127.0.0.1," + std::to_string(demoPort) + ";;proto=http/1.1",
                // One backend connection per request in flight: the demo answers each on a
                // connection of its own, as a web server's workers do.
                "--backend-connections-per-host=96", "--workers=1", "--no-ocsp",
                "--accesslog-file=" + service->proxyLog.string(),
                "--accesslog-format=$remote_addr $remote_port $alpn $status $body_bytes_sent",
                "--errorlog-file=" + (dir / "nghttpx-error.log").string(), key, certificate},
            dir.string());
        s.serviceBaseUrl = "https://127.0.0.1:" + std::to_string(port) + "/";
        // Ready once it answers.
        bool ready = false;
        setSettings(s);
        for (int i = 0; i < 100 && !ready; ++i) {
            ready = !httpRequest(s.serviceBaseUrl + "admin/connections").failed;
            if (!ready)
                usleep(100000);
        }
        dropThreadConnection();
        if (!ready) {
            std::fprintf(stderr, "nghttpx did not start in front of the demo\n");
            return nullptr;
        }
    }
    setSettings(s);
    return service;
}

// The link from here on: latency and bandwidth, told to the demo itself.
inline void setLink(const DemoService& service, int latencyMs, int bandwidthMbit) {
    httpRequest(service.demoUrl + "admin/latency?ms=" + std::to_string(latencyMs));
    httpRequest(service.demoUrl + "admin/bandwidth?mbit=" + std::to_string(bandwidthMbit));
}

// What the demo saw since it started (its control interface); -1 each when it did not say.
struct Traffic {
    int64_t accepted = -1;  // connections the demo accepted
    int64_t bytesSent = -1; // bytes it sent on them
    int64_t mostInFlight = -1;
    int64_t turnedAway = -1; // answered 429 past the demo's --max-in-flight
    Traffic operator-(const Traffic& before) const {
        return {accepted - before.accepted, bytesSent - before.bytesSent, mostInFlight,
                turnedAway - before.turnedAway};
    }
};

// Asked of the demo itself, never through nghttpx, so that the question opens no client
// connection; restart begins a new count of requests in flight.
inline Traffic serviceTraffic(const DemoService& service, bool restart = false) {
    const HttpResponse answer =
        httpRequest(service.demoUrl + "admin/connections" + (restart ? "?restart=1" : ""));
    Json::Value reply;
    std::istringstream text(answer.body.c_str());
    Traffic traffic;
    if (answer.failed || !Json::parseFromStream(Json::CharReaderBuilder(), text, &reply, nullptr))
        return traffic;
    traffic.accepted = reply.get("accepted", -1).asInt64();
    traffic.bytesSent = reply.get("bytesSent", -1).asInt64();
    traffic.mostInFlight = reply.get("mostInFlight", -1).asInt64();
    traffic.turnedAway = reply.get("turnedAway", -1).asInt64();
    return traffic;
}

// What nghttpx's access log says of the client's side: its connections (address and port)
// and how many requests came over HTTP/2.
struct ProxySide {
    size_t connections = 0;
    size_t requests = 0;
    size_t http2Requests = 0;
};
inline ProxySide proxySide(const DemoService& service) {
    ProxySide side;
    std::ifstream log(service.proxyLog);
    std::set<std::string> connections;
    for (std::string line; std::getline(log, line);) {
        std::istringstream fields(line);
        std::string address, port, alpn;
        fields >> address >> port >> alpn;
        connections.insert(address + ":" + port);
        ++side.requests;
        side.http2Requests += alpn == "h2";
    }
    side.connections = connections.size();
    return side;
}
