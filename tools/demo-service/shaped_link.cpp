/*
 * Relays TCP connections between a loopback port and the service, counting bytes and slowing the
 * answers to a shared rate. One thread accepts; each connection gets its own thread, which carries
 * both directions and waits in SharedBandwidth before passing on what the service sent. Connection
 * threads only shut their sockets and mark themselves finished; joining and closing is left to
 * reapFinished() and stop(), under the connections mutex. That way a descriptor number cannot be
 * reused while another thread may still act on it.
 */
#include "shaped_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// Ten milliseconds of the rate may go at once, never less than a few segments.
constexpr double burstSeconds = 0.01;
// This floor decides at low rates: at 10 Mbit/s ten milliseconds are 12500 bytes, so 16384 apply;
// at 100 Mbit/s they are 125000 and the floor plays no part.
constexpr double minimumBurstBytes = 16384;

void noDelay(int socket) {
    const int on = 1;
    // Small answers go at once instead of waiting for the peer's delayed acknowledgement.
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int connectTo(int port) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    const sockaddr_in address = loopback(port);
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(s);
        return -1;
    }
    noDelay(s);
    return s;
}

// A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a peer that hung up
// into an error here instead of a SIGPIPE that would end the process.
bool sendAll(int socket, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t sent = send(socket, data, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

} // namespace

// Starts with a full bucket and forgets what was owed at the former rate. Zero and negative values
// both mean no limit.
void SharedBandwidth::setBitsPerSecond(int64_t bits) {
    std::lock_guard lock(mutex_);
    bytesPerSecond_ = std::max<int64_t>(0, bits / 8);
    tokens_ = std::max(minimumBurstBytes, static_cast<double>(bytesPerSecond_) * burstSeconds);
    refilled_ = std::chrono::steady_clock::now();
}

int64_t SharedBandwidth::bitsPerSecond() const {
    std::lock_guard lock(mutex_);
    return bytesPerSecond_ * 8;
}

// At 10 Mbit/s, or 1250000 bytes per second, a full bucket holds 16384. Taking 12500 leaves 3884
// and does not wait; taking 12500 more at once leaves -8616, a wait of about 6.9 ms. The wait
// happens outside the lock, so others can book their bytes meanwhile.
void SharedBandwidth::take(size_t bytes, const std::atomic<bool>& stopping) {
    double waitSeconds = 0;
    {
        std::lock_guard lock(mutex_);
        if (bytesPerSecond_ <= 0)
            return;
        const auto rate = static_cast<double>(bytesPerSecond_);
        const auto now = std::chrono::steady_clock::now();
        const double burst = std::max(minimumBurstBytes, rate * burstSeconds);
        tokens_ = std::min(burst,
                           tokens_ + rate * std::chrono::duration<double>(now - refilled_).count());
        refilled_ = now;
        // Taken at once, paid by waiting: whoever takes next waits for these bytes too.
        tokens_ -= static_cast<double>(bytes);
        if (tokens_ < 0)
            waitSeconds = -tokens_ / rate;
    }
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                       std::chrono::duration<double>(waitSeconds));
    // Sleeps at most 50 ms at a time, so that a long debt does not hold up stop().
    for (Clock::time_point now = Clock::now(); !stopping && now < until; now = Clock::now())
        std::this_thread::sleep_for(
            std::min<Clock::duration>(until - now, std::chrono::milliseconds(50)));
}

ShapedLink::~ShapedLink() {
    stop();
}

int ShapedLink::start(int port, int servicePort) {
    stopping_ = false; // started again after a stop
    servicePort_ = servicePort;
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        return -1;
    const int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = loopback(port);
    socklen_t length = sizeof address;
    // getsockname reads back the port actually bound, which is how port 0 yields a real number to
    // return.
    if (bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 128) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener_);
        listener_ = -1;
        return -1;
    }
    acceptor_ = std::thread([this] { acceptConnections(); });
    return ntohs(address.sin_port);
}

// The listener is shut first but closed only after the acceptor has ended, as that thread still
// uses the descriptor. With the acceptor gone, no connection can be added while the list is
// emptied. A second call finds nothing to do, so the destructor may follow an explicit stop.
void ShapedLink::stop() {
    stopping_ = true;
    if (listener_ >= 0)
        shutdown(listener_, SHUT_RDWR); // wakes the accept
    if (acceptor_.joinable())
        acceptor_.join();
    if (listener_ >= 0)
        close(listener_);
    listener_ = -1;
    // Held while joining, which cannot deadlock because carry() does not take this mutex.
    std::lock_guard lock(connectionsMutex_);
    // A thread blocked on a peer that reads nothing is woken by the hang-up.
    for (const auto& connection : connections_) {
        shutdown(connection->client, SHUT_RDWR);
        shutdown(connection->service, SHUT_RDWR);
    }
    for (const auto& connection : connections_) {
        connection->thread.join();
        close(connection->client);
        close(connection->service);
    }
    connections_.clear();
}

// The three counters are read one after another, so under traffic they are not a snapshot of a
// single moment.
LinkCounts ShapedLink::counts() const {
    return LinkCounts{accepted_.load(), sent_.load(), received_.load()};
}

bool ShapedLink::hangUp(int servicePeerPort) {
    std::lock_guard lock(connectionsMutex_);
    for (const auto& connection : connections_) {
        // Finished entries stay in the list until they are reaped, and the system may have given
        // their port to a newer connection, so they must not match.
        if (connection->servicePeerPort == servicePeerPort && !connection->finished) {
            // The carrying thread sees the client's end shut before the answer comes.
            shutdown(connection->client, SHUT_RDWR);
            return true;
        }
    }
    return false;
}

// Runs at each accept, so an ended connection keeps its descriptors until the next one arrives or
// stop() is called. The join is short, because finished is the last thing carry() sets.
void ShapedLink::reapFinished() {
    std::lock_guard lock(connectionsMutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        if (!(*it)->finished) {
            ++it;
            continue;
        }
        (*it)->thread.join();
        // Closed here, never by the connection's thread: stop() may still be shutting them.
        close((*it)->client);
        close((*it)->service);
        it = connections_.erase(it);
    }
}

void ShapedLink::acceptConnections() {
    while (!stopping_) {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return; // the listener was shut
        }
        ++accepted_;
        reapFinished();
        noDelay(client);
        // The client was already counted as accepted, even if the service cannot be reached and it
        // is hung up on here.
        const int service = connectTo(servicePort_);
        if (service < 0) {
            close(client);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->client = client;
        connection->service = service;
        // The local port of this socket is what the service sees as its peer's port, the number
        // hangUp() is asked for.
        sockaddr_in local{};
        socklen_t localLength = sizeof local;
        if (getsockname(service, reinterpret_cast<sockaddr*>(&local), &localLength) == 0)
            connection->servicePeerPort = ntohs(local.sin_port);
        // Stays valid after the move below: the list takes over the pointer, and the object itself
        // does not change place.
        Connection& carried = *connection;
        // Covers both adding the entry and starting its thread, so nobody holding the mutex finds
        // an entry whose thread cannot be joined yet.
        std::lock_guard lock(connectionsMutex_);
        if (stopping_) {
            close(client);
            close(service);
            return;
        }
        connections_.push_back(std::move(connection));
        carried.thread = std::thread([this, &carried] { carry(carried); });
    }
}

void ShapedLink::carry(Connection& connection) {
    std::vector<char> buffer(65536);
    pollfd ends[2] = {{connection.client, POLLIN, 0}, {connection.service, POLLIN, 0}};
    bool open = true;
    while (open && !stopping_) {
        // The timeout lets an idle connection notice stopping_ within about 200 ms.
        const int ready = poll(ends, 2, 200);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        // Errors and hang-ups count as well as data: recv then gives 0 or less, which ends the
        // loop.
        if (ends[0].revents != 0) {
            const ssize_t got = recv(connection.client, buffer.data(), buffer.size(), 0);
            if (got > 0)
                received_ += got;
            open = got > 0 && sendAll(connection.service, buffer.data(), static_cast<size_t>(got));
        }
        if (open && ends[1].revents != 0) {
            // Ten milliseconds' worth at a time, so that connections take turns at the limit
            // instead of one sending a whole buffer ahead of the others.
            const int64_t rate = bandwidth_.bitsPerSecond() / 8;
            // A hundredth of a second of the rate, within limits: 10 Mbit/s gives 12500 bytes, 1
            // Mbit/s gives 1250 and is raised to 1460, and from about 52 Mbit/s on the buffer's
            // 65536 is the cap.
            const size_t chunk =
                rate > 0 ? std::clamp<size_t>(static_cast<size_t>(rate / 100), 1460, buffer.size())
                         : buffer.size();
            const ssize_t got = recv(connection.service, buffer.data(), chunk, 0);
            if (got > 0) {
                // While this waits, bytes from the same client wait too, since one thread carries
                // both directions.
                bandwidth_.take(static_cast<size_t>(got), stopping_);
                // Counted before it goes: whatever a client has received is in the count.
                sent_ += got;
                open = sendAll(connection.client, buffer.data(), static_cast<size_t>(got));
            } else {
                open = false;
            }
        }
    }
    // What the service sent before it hung up went ahead of the hang-up; now the client sees it.
    shutdown(connection.client, SHUT_RDWR);
    shutdown(connection.service, SHUT_RDWR);
    // Set last: from here on reapFinished() may join this thread and destroy the connection, so
    // nothing may touch it afterwards.
    connection.finished = true;
}
