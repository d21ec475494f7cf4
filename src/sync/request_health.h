#pragma once

#include <cstdint>
#include <string>

// Whether the last request to the service, on any thread, went wrong. The status line says so
// even while the service is reachable, and says it no more after the first request that went
// right.

// Connection states the status line shows (ConnectionState tasks).
enum ConnectionStateValue : int32_t {
    Offline = 0,
    Connected = 1,
    ConnectedWithErrors = 2,
};

// A request that got no answer (cause: libcurl's text) or an answer that could not be used.
// The cause reaches the log once until a request goes right or the cause changes.
void noteRequestFailed(const std::string& what, const std::string& cause);
void noteRequestSucceeded();
bool lastRequestFailed();
// Forgets the last outcome and cause (a new run, or a test).
void resetRequestHealth();
