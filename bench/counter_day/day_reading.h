#pragma once

#include "counter_day/day_records.h"

#include <optional>
#include <string>

// Reads each side into plain values. None of them writes anything.

// The person's journal; lines cut short by a kill are counted, not read.
Journal readJournal(const std::string& path);
// The demo's /admin/dump answer; nothing when it is not that.
std::optional<ServiceDump> readServiceDump(const std::string& json);
// The counter's store and log in a workspace's data folder, opened read-only while the program
// is down. Nothing when a database cannot be opened.
std::optional<CounterState> readCounterState(const std::string& dataDir, bool withLog);
// The rows waiting in the inbox, read while the program runs (no integrity check, no catalogue:
// asked every second); nothing when it cannot be read.
std::optional<int64_t> readInboxRows(const std::string& dataDir);
