#pragma once

#include <functional>
#include <string>

// Ends the process at once with the given status, after flushing standard output and error.
// Used where the program cannot go on; no destructors run, so the worker thread cannot
// observe half-destroyed globals.
[[noreturn]] void endProcess(int status);

// The one way out when the program cannot go on: the reason goes to standard error and, with
// the time, to "ultimo-error.txt" in the data directory (when there is one), so that a window
// that vanished can still be explained, and to the log; then the process ends with the status.
[[noreturn]] void exitWithReason(int status, const std::string& reason);

// What exitWithReason does last, on whichever thread ends the process: writing the log lines
// still queued (the reason among them) to the log's file. nullptr for nothing.
void setLastWordsOnExit(std::function<void()> write);

// Runs body; an exception that escapes it ends the process with its reason (status 1)
// instead of std::terminate's silence. For the bodies of threads.
void runWithLastResort(const char* threadName, const std::function<void()>& body);

// Makes std::terminate (an exception escaping anywhere else) take the same way out.
void installLastResortTerminate();
