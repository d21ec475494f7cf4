#pragma once

class MainWindow;

// The ways the program ends. Either way the log lines still queued for the window reach the
// log file first, so that support reads the last of what happened.

// SIGTERM (a session that logs out, a shutdown), SIGINT and SIGHUP end the program from the UI
// thread's event loop, then as the signal would have: its exit status tells it was the signal.
void endOnTerminationSignals(MainWindow& window);

// exitWithReason, on whichever thread: the program cannot go on.
void endOnFatalErrors(MainWindow& window);

// Once the event loop has returned: the window was closed.
[[noreturn]] void endAfterEventLoop(MainWindow& window, int status);
