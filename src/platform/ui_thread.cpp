/*
 * Remembers the id of one marked thread; while none is marked, onUiThread() is true on every
 * thread.
 */
#include "platform/ui_thread.h"

#include <atomic>
#include <thread>

namespace {
std::atomic<std::thread::id> uiThread{};
} // namespace

void markUiThread() {
    uiThread = std::this_thread::get_id();
}

void clearUiThreadMark() {
    uiThread = std::thread::id();
}

bool onUiThread() {
    const std::thread::id marked = uiThread;
    return marked == std::thread::id() || marked == std::this_thread::get_id();
}
