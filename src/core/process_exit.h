#pragma once

// Ends the process at once with the given status, after flushing standard output and error.
// Used where the program cannot go on; no destructors run, so the worker thread cannot
// observe half-destroyed globals.
[[noreturn]] void endProcess(int status);
