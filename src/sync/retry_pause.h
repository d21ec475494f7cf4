#pragma once

#include <algorithm>

// The growing pause before a failing task is tried again: 1 s after the first failure,
// doubling up to a minute; the first success ends it.
class RetryPause {
  public:
    static constexpr double firstSeconds = 1;
    static constexpr double longestSeconds = 60;

    bool due(double now) const { return now >= retryAt_; }
    void failed(double now) {
        seconds_ = seconds_ == 0 ? firstSeconds : std::min(seconds_ * 2, longestSeconds);
        retryAt_ = now + seconds_;
    }
    // Waits at least this long from now, without counting a failure (a busy service's pause).
    void waitAtLeast(double now, double seconds) { retryAt_ = std::max(retryAt_, now + seconds); }
    void succeeded() {
        seconds_ = 0;
        retryAt_ = 0;
    }
    double seconds() const { return seconds_; } // 0 while nothing fails

  private:
    double seconds_ = 0;
    double retryAt_ = 0;
};
