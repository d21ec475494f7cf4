#pragma once

#include <cassert>

// The thread the windows run on. What only that thread may touch (the boxes, the in-memory
// catalogue, price lists and clients, the window) asserts it in debug builds. Until the
// program marks it, as in the tests of the plain layers, every thread passes.
void markUiThread();
void clearUiThreadMark(); // back to every thread passing
bool onUiThread();

inline void assertUiThread() {
    assert(onUiThread() && "UI thread only");
}
