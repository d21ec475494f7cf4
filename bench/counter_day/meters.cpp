#include "meters.h"

#include "journal.h"

#include <fstream>
#include <string>

void StallMeter::start() {
    if (timer_.isActive())
        return;
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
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
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

StatsWriter::StatsWriter(Journal& journal, const StallMeter& meter) {
    since_.start();
    timer_.setInterval(5000);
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
