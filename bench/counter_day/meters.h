#pragma once

#include "support/quota_vfs.h"

#include <QElapsedTimer>
#include <QTimer>

#include <pthread.h>

#include <atomic>
#include <filesystem>
#include <thread>

class Journal;

// How late a 10 ms timer fires on the UI thread: gaps over 100 ms are stalls.
class StallMeter {
  public:
    void start();
    long long maxStallMs() const { return maxStallMs_; }
    int stalls() const { return stalls_; }
    // The monotonic clock's ms at the last tick; 0 before the meter starts.
    long long lastTickMs() const { return lastTickMs_; }

  private:
    QTimer timer_;
    QElapsedTimer since_;
    long long maxStallMs_ = 0;
    int stalls_ = 0;
    std::atomic<long long> lastTickMs_{0};
};

// Where the UI thread is when it is late: once the meter has not ticked for `afterMs`, a
// thread of its own has the UI thread write its stack to `file` (one stack a stall). Build
// with symbols exported (-rdynamic) to read function names.
class StallSampler {
  public:
    // On the UI thread.
    StallSampler(const StallMeter& meter, const std::filesystem::path& file, int afterMs = 80);
    ~StallSampler();
    StallSampler(const StallSampler&) = delete;
    StallSampler& operator=(const StallSampler&) = delete;

  private:
    void run();
    const StallMeter& meter_;
    int afterMs_;
    pthread_t uiThread_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The disk's room, from a file the day writes (bytes; no file: unlimited), read every 100 ms
// on a thread of its own so that a UI thread waiting for room still gets it. The room is set
// only when the file says something new: the store's writes between two readings use it up.
class DiskRoomWatcher {
  public:
    DiskRoomWatcher(QuotaVfs& vfs, std::filesystem::path file);
    ~DiskRoomWatcher();
    DiskRoomWatcher(const DiskRoomWatcher&) = delete;
    DiskRoomWatcher& operator=(const DiskRoomWatcher&) = delete;

  private:
    void run();
    QuotaVfs& vfs_;
    std::filesystem::path file_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Resident memory from /proc/self/status, in kB.
long long residentKb();

// Every 5 s a "stats" line.
class StatsWriter {
  public:
    StatsWriter(Journal& journal, const StallMeter& meter);

  private:
    QTimer timer_;
    QElapsedTimer since_;
};
