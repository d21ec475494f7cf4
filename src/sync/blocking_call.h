#pragma once

#include <functional>

// A request that a thread must wait for runs through here. The windows install a runner that
// keeps them painted and deaf to input while the UI thread waits; without one (the worker,
// tests of the plain layers) the work simply runs.
using BlockingRunner = std::function<void(const std::function<void()>& work)>;

void runBlocking(const std::function<void()>& work);
// nullptr restores running in place.
void setBlockingRunner(BlockingRunner runner);
