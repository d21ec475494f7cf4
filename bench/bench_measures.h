#pragma once

// Measures the benchmarks that drive the real window share: time, memory, CPU and how late
// the UI thread is.
#include "core/task_queue.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

// The benchmarks drive real windows without a screen unless one is asked for.
inline void offscreenUnlessAPlatformIsSet() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline double secondsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The process's resident high-water mark since it started, in MiB.
inline double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The process's resident size now, in MiB.
inline double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// CPU seconds of the whole process, every thread that ran or runs in it.
inline double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

inline double threadCpuSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Notices the UI thread being late: a 10 ms timer that fires later than that was held up.
class UiStallMeter {
  public:
    UiStallMeter() {
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const double stall = static_cast<double>(sinceTick_.elapsed()) - 10;
            if (stall > longestMs_) {
                longestMs_ = stall;
                kindAtFront_ = frontBefore_;
            }
            frontBefore_ = frontTask(uiQueue).kind;
            sinceTick_.restart();
        });
        sinceTick_.start();
        ticker_.start(10);
    }
    void reset() {
        longestMs_ = 0;
        kindAtFront_ = 0;
        sinceTick_.restart();
    }
    double longestMs() const { return longestMs_; }
    // What was about to run when the longest stall began.
    int32_t kindAtFront() const { return kindAtFront_; }

  private:
    QTimer ticker_;
    QElapsedTimer sinceTick_;
    double longestMs_ = 0;
    int32_t frontBefore_ = 0;
    int32_t kindAtFront_ = 0;
};

// Seconds since the stamp of a queued log line ("%Y-%m-%d %H:%M:%S: ...").
inline double ageOfLogLine(const std::string& line) {
    std::tm stamp{};
    if (!strptime(line.c_str(), "%Y-%m-%d %H:%M:%S", &stamp))
        return 0;
    stamp.tm_isdst = -1;
    return std::difftime(std::time(nullptr), std::mktime(&stamp));
}
