#include "sync/busy_answer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <string>

bool isBusyStatus(long status) {
    return status == 429 || status == 502 || status == 503 || status == 504;
}

std::optional<int> parseRetryAfter(std::string_view value, std::time_t now) {
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front())))
        value.remove_prefix(1);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
        value.remove_suffix(1);
    if (value.empty())
        return std::nullopt;
    if (std::all_of(value.begin(), value.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        // Read digit by digit: a number of any length is no overflow, only "very long".
        long long seconds = 0;
        for (const char c : value) {
            seconds = seconds * 10 + (c - '0');
            if (seconds > longestBusyPauseSeconds)
                return longestBusyPauseSeconds;
        }
        return static_cast<int>(seconds);
    }
    // An HTTP date, in any of the three forms HTTP allows.
    const std::string text(value);
    const std::time_t at = curl_getdate(text.c_str(), nullptr);
    if (at == -1)
        return std::nullopt;
    if (at <= now)
        return 0;
    return static_cast<int>(std::min<std::time_t>(at - now, longestBusyPauseSeconds));
}

int busyPauseSeconds(std::optional<int> retryAfter) {
    return std::clamp(retryAfter.value_or(defaultBusyPauseSeconds), 1, longestBusyPauseSeconds);
}

void TransferWindow::setLimit(int limit) {
    limit = std::max(1, limit);
    // A window the host never narrowed follows the setting; a narrowed one stays as it is.
    size_ = size_ == limit_ ? limit : std::min(size_, limit);
    limit_ = limit;
}

void TransferWindow::good() {
    if (size_ >= limit_) {
        goodRun_ = 0;
        return;
    }
    // A window's worth of good answers in a row, as TCP grows by one each round trip; eight
    // times that, so that a host that takes no more turns away well under one request in ten.
    if (++goodRun_ >= 8 * size_) {
        ++size_;
        goodRun_ = 0;
    }
}

void TransferWindow::busy(unsigned startedEpoch) {
    goodRun_ = 0;
    if (startedEpoch != epoch_)
        return;
    size_ = std::max(1, (size_ + 1) / 2);
    ++epoch_;
}
