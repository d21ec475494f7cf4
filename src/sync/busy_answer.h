#pragma once

#include <ctime>
#include <optional>
#include <string_view>

// A service on a small host, or behind a rate limiter, answers what it cannot serve now with
// 429 or 503 (502 and 504 from a proxy in front of it), often with Retry-After. Such an answer
// says nothing of the request: it goes again later, and never counts as refused.

bool isBusyStatus(long status);

// The longest a Retry-After is waited for: a service that asks for an hour is asked again
// sooner, and a wrong date never stops the counter for good.
inline constexpr int longestBusyPauseSeconds = 300;
// What a busy answer without a usable Retry-After waits.
inline constexpr int defaultBusyPauseSeconds = 5;

// The seconds a Retry-After value asks for (delay-seconds or an HTTP date, against now),
// within [0, longestBusyPauseSeconds]; nothing when it is neither.
std::optional<int> parseRetryAfter(std::string_view value, std::time_t now);

// The pause before a busy request goes again: at least a second, so that no busy answer turns
// into a loop of requests, and at most longestBusyPauseSeconds.
int busyPauseSeconds(std::optional<int> retryAfter);

// How many transfers go at once, adapted to what the host takes as TCP adapts its window:
// halved (rounded up) after a busy answer or a timeout, one more after a run of good answers
// (eight windows' worth), never above the limit (the setting), never below one. Busy answers to
// requests sent before the last halving do not halve it again: they tell of the old window.
class TransferWindow {
  public:
    explicit TransferWindow(int limit = 1) : limit_(limit < 1 ? 1 : limit), size_(limit_) {}

    int size() const { return size_; }
    int limit() const { return limit_; }
    // Changes the limit: a window at the old limit follows it, one above the new comes down.
    void setLimit(int limit);
    // Counts halvings: a transfer remembers the one it was started under.
    unsigned epoch() const { return epoch_; }

    void good();
    // A busy answer or a timeout of a transfer started under startedEpoch.
    void busy(unsigned startedEpoch);

  private:
    int limit_;
    int size_;
    int goodRun_ = 0;
    unsigned epoch_ = 0;
};
