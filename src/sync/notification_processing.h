#pragma once

// True when the last look at the inbox found it empty; the worker's.
extern bool inboxIdle;

// Handles the oldest inbox row: 1 when there was one (handled, discarded, or kept after a
// failure and a one-minute pause), 0 when the inbox was empty.
int processNextNotification();
