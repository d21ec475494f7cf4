#pragma once

#include <cstdint>
#include <map>

#include <cstdint>

// True when the last look at the inbox found it empty; the worker's.
extern bool inboxIdle;

// Notifications whose answer was refused wait aside, each with its own tries and time of the
// next one, while those behind them go on; the worker's.
struct RefusedTries {
    static constexpr int giveUpAfter = 10;
    static constexpr double pauseSeconds = 60;
    struct Aside {
        int count = 0;
        double retryAt = 0;
    };
    std::map<int64_t, Aside> aside; // by inbox row id
};
extern RefusedTries refusedTries;

// Handles the oldest inbox row that is not waiting aside: 1 when there was one (handled,
// discarded, set aside, or kept after a one-minute pause of the whole inbox because the
// service could not be reached), 0 when there was none. A notification whose answer was
// refused ten times is logged as given up and removed.
int processNextNotification();
