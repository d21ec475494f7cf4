#include "core/activity_log.h"

#include "core/task_queue.h"

std::string_view cutUtf8(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    // When the first dropped byte continues a sequence, drop that whole sequence too.
    size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string formatLogLine(std::time_t when, std::string_view text) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[80];
    const size_t stampLength = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line(stamp, stampLength);
    line += ": ";
    line += text;
    return std::string(cutUtf8(line, maxLogLineBytes));
}

void logMessage(std::string_view text) {
    uiQueue.push(Tarea{LogLine, 0, formatLogLine(std::time(nullptr), text)});
}
