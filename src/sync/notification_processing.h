#pragma once

#include <cstdint>

// True when the last look at the inbox found it empty; the worker's.
extern bool inboxIdle;

// Tries in a row whose answer was refused, of the oldest notification; the worker's.
struct RefusedTries {
    static constexpr int giveUpAfter = 10;
    int64_t rowId = 0;
    int count = 0;
};
extern RefusedTries refusedTries;

// Handles the oldest inbox row: 1 when there was one (handled, discarded, or kept after a
// failure and a one-minute pause), 0 when the inbox was empty. A notification whose answer
// was refused ten times in a row is logged as given up and removed.
int processNextNotification();
