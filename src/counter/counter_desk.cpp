/*
 * Tests the clock first, since calling an empty std::function throws.
 */
#include "counter/counter_desk.h"

#include <ctime>

int64_t deskNow(const CounterDesk& desk) {
    return desk.clock ? desk.clock() : static_cast<int64_t>(std::time(nullptr));
}
