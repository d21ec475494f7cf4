#include "core/activity_log.h"

#include "core/task_queue.h"

std::string_view cutUtf8(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    // When the first dropped byte continues a sequence, drop the start of that sequence too:
    // at most the three bytes of one partial character, whatever the text holds.
    size_t end = maxBytes;
    for (size_t back = 1; back <= 3 && back <= end; ++back) {
        const auto byte = static_cast<unsigned char>(text[end - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // another continuation byte
        if (byte >= 0xC0) {
            // A lead byte: cut before it when its sequence does not end before the cut.
            const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            if (length > back)
                end -= back;
        }
        break;
    }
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

std::string queuedLogText() {
    std::string text;
    for (const Tarea& task : uiQueue.snapshot())
        if (task.kind == LogLine)
            text += task.text;
    return text;
}
