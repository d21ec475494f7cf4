/*
 * Measures a run from inside the process and journals the figures. StallMeter stamps the clock
 * from a UI-thread timer. StallSampler watches that stamp from its own thread and signals the UI
 * thread when it grows old, so the handler runs on, and records, the late stack. DiskRoomWatcher
 * polls a file on another thread, and StatsWriter reads the meter every few seconds.
 */
#include "meters.h"

#include "journal.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

namespace {

long long monotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int stackFd = -1;

// Async-signal-safe: writes and backtrace only (backtrace is loaded before the first signal).
void writeStack(int) {
    if (stackFd < 0)
        return;
    const int savedErrno = errno;
    char header[64] = "--- late, monotonic ms ";
    size_t length = std::strlen(header);
    char digits[24];
    int n = 0;
    // The digits come out last first and are copied back reversed, since printf is not
    // async-signal-safe; n == 0 makes a zero still give one digit.
    for (long long ms = monotonicMs(); n == 0 || ms > 0; ms /= 10)
        digits[n++] = static_cast<char>('0' + ms % 10);
    while (n > 0)
        header[length++] = digits[--n];
    header[length++] = '\n';
    [[maybe_unused]] const ssize_t written = ::write(stackFd, header, length);
    void* frames[64];
    const int depth = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, depth, stackFd);
    errno = savedErrno;
}

} // namespace

StallSampler::StallSampler(const StallMeter& meter, const std::filesystem::path& file, int afterMs)
    : meter_(meter), afterMs_(afterMs), uiThread_(::pthread_self()) {
    stackFd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    void* warmUp[1];
    ::backtrace(warmUp, 1);
    struct sigaction action {};
    action.sa_handler = writeStack;
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGUSR2, &action, nullptr);
    thread_ = std::thread([this] { run(); });
}

StallSampler::~StallSampler() {
    stop_ = true;
    thread_.join();
}

void StallSampler::run() {
    long long sampled = 0;
    while (!stop_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const long long tick = meter_.lastTickMs();
        // A tick already sampled is skipped, so one stall gives one stack. With afterMs_ 80, a
        // tick at 1000 is sampled at the first look from 1080 on.
        if (tick == 0 || tick == sampled || monotonicMs() - tick < afterMs_)
            continue;
        sampled = tick;
        ::pthread_kill(uiThread_, SIGUSR2);
    }
}

void StallMeter::start() {
    if (timer_.isActive())
        return;
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        lastTickMs_ = monotonicMs();
        // The time since the last tick less the 10 ms interval: 135 ms between ticks is a gap of
        // 125, a stall; 110 ms is a gap of 100 and is not counted.
        const long long gap = since_.restart() - 10;
        if (gap > 100) {
            ++stalls_;
            maxStallMs_ = std::max(maxStallMs_, gap);
        }
    });
    since_.start();
    timer_.start();
}

DiskRoomWatcher::DiskRoomWatcher(QuotaVfs& vfs, std::filesystem::path file)
    : vfs_(vfs), file_(std::move(file)), thread_([this] { run(); }) {}

DiskRoomWatcher::~DiskRoomWatcher() {
    stop_ = true;
    thread_.join();
}

void DiskRoomWatcher::run() {
    std::string shown = "unlimited";
    while (!stop_) {
        std::string text = "unlimited";
        if (std::ifstream in(file_); in) {
            long long bytes = 0;
            // A file that holds no number yet, as when it is half written, keeps the last reading;
            // a negative number counts as 0.
            text = (in >> bytes) ? std::to_string(std::max(0LL, bytes)) : shown;
        }
        if (text != shown) {
            shown = text;
            vfs_.setRoom(text == "unlimited" ? QuotaVfs::unlimited : std::stoll(text));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

long long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long long kb = 0;
            status >> kb;
            return kb;
        }
        // Drops the rest of the line, so that the next word read is a key again.
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

StatsWriter::StatsWriter(Journal& journal, const StallMeter& meter) {
    since_.start();
    timer_.setInterval(5000);
    // The handler keeps references, so the journal and the meter must outlive this writer.
    QObject::connect(&timer_, &QTimer::timeout, [this, &journal, &meter] {
        Json::Value line;
        line["kind"] = "stats";
        line["upMs"] = static_cast<Json::Int64>(since_.elapsed());
        line["maxStallMs"] = static_cast<Json::Int64>(meter.maxStallMs());
        line["stalls"] = meter.stalls();
        line["rssKb"] = static_cast<Json::Int64>(residentKb());
        journal.write(line);
    });
    timer_.start();
}
