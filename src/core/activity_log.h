#pragma once

#include <ctime>
#include <string>
#include <string_view>

// Longest log line in bytes, timestamp included.
inline constexpr size_t maxLogLineBytes = 999;

// Queues a timestamped line for the log tab; callable from either thread.
void logMessage(std::string_view text);

// The text of the log lines queued and not yet taken, in order.
std::string queuedLogText();

// The line logMessage queues for a given moment, in local time.
std::string formatLogLine(std::time_t when, std::string_view text);

// Cuts text to at most maxBytes without leaving a partial UTF-8 sequence at the end.
std::string_view cutUtf8(std::string_view text, size_t maxBytes);
