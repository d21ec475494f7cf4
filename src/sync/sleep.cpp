/*
 * Waits and tells the time on the steady clock, unless a replacement function is set for either.
 * The two replacements are independent: a faked sleep does not move the clock, so a test that
 * needs both must advance its own time.
 */
#include "sync/sleep.h"

#include <chrono>
#include <thread>

namespace {

std::function<void(int)>& replacement() {
    static std::function<void(int)> sleep;
    return sleep;
}

std::function<double()>& clockReplacement() {
    static std::function<double()> clock;
    return clock;
}

void steadySleep(int n) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // Saturate instead of overflowing for huge n.
    const auto limit = Clock::time_point::max() - start;
    // A negative n puts the deadline before the start, so the loop never runs and the call returns
    // at once.
    const auto wanted = std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(n));
    const auto deadline = wanted >= limit ? Clock::time_point::max() : start + wanted;
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        // Rounded up: 0.4 ms left becomes a 1 ms sleep, where rounding down would give 0 and spin
        // until the deadline.
        auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        std::this_thread::sleep_for(
            std::min<std::chrono::milliseconds>(remaining, std::chrono::hours(24)));
    }
}

} // namespace

void sleepSeconds(int n) {
    if (replacement())
        replacement()(n);
    else
        steadySleep(n);
}

void setSleepFunction(std::function<void(int)> sleep) {
    replacement() = std::move(sleep);
}

double steadySeconds() {
    if (clockReplacement())
        return clockReplacement()();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count();
}

void setClockFunction(std::function<double()> clock) {
    clockReplacement() = std::move(clock);
}
