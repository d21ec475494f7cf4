#pragma once

#include <functional>

// Runs a request that the UI thread must wait for on a helper thread while the UI thread
// keeps painting: the pointer shows that the program is busy, input to every window is
// dropped (not replayed afterwards), the UI task pump waits, and the request ends within
// limitSeconds whatever the service does. Off the UI thread the work simply runs.
void runWhileBusy(const std::function<void()>& work, long limitSeconds);

// True while the UI thread waits for such a request.
bool uiRequestRunning();

// Installs runWhileBusy as the runner of every blocking request, with this bound.
void installBusyRunner(long limitSeconds = 60);
