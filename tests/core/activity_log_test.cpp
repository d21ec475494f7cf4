#include "core/activity_log.h"
#include "core/log_file.h"
#include "core/task_queue.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {
std::time_t localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}
} // namespace

TEST(ActivityLog, LineIsLocalTimestampColonBlankAndText) {
    const auto when = localTime(2025, 3, 1, 9, 5, 7);
    EXPECT_EQ(formatLogLine(when, "Barriendo la entrada\r\n"),
              "2025-03-01 09:05:07: Barriendo la entrada\r\n");
}

TEST(ActivityLog, LogMessageQueuesALogLineTask) {
    uiQueue.clear();
    logMessage("Hola\r\n");
    const Tarea task = frontTask(uiQueue);
    EXPECT_EQ(task.kind, LogLine);
    EXPECT_EQ(task.id, 0);
    EXPECT_TRUE(task.text.ends_with(": Hola\r\n"));
    EXPECT_EQ(task.text.size(), 19u + 2u + 6u);
    uiQueue.clear();
}

TEST(ActivityLog, LongTextIsCutTo999Bytes) {
    const std::string line = formatLogLine(0, std::string(2000, 'x'));
    EXPECT_EQ(line.size(), 999u);
}

TEST(ActivityLog, CutNeverLeavesHalfACharacter) {
    struct Case {
        std::string text;
        size_t max;
        std::string expected;
    };
    const Case cases[] = {
        {"abc", 10, "abc"},
        {"abcdef", 3, "abc"},
        {"ab\xC3\xB1", 3, "ab"},         // ñ cut after its first byte
        {"ab\xC3\xB1", 4, "ab\xC3\xB1"}, // fits exactly
        {"a\xE2\x82\xAC"
         "b",
         3, "a"},                      // € cut after two of its three bytes
        {"a\xF0\x9F\x98\x80", 4, "a"}, // emoji cut inside
        {"a\xF0\x9F\x98\x80z", 5, "a\xF0\x9F\x98\x80"},
        // Text that is not UTF-8 (ANSI "¡" is 0xA1) loses nothing but what does not fit.
        {std::string(2000, '\xA1'), 999, std::string(999, '\xA1')},
        {"ab" + std::string(10, '\xA1'), 6, "ab\xA1\xA1\xA1\xA1"},
        {"ab\xC3\xA9\xA9", 4, "ab\xC3\xA9"}, // a stray byte after a whole é
    };
    for (const auto& c : cases)
        EXPECT_EQ(cutUtf8(c.text, c.max), c.expected) << c.text << " / " << c.max;

    // Through the log line: 21 bytes of stamp and separator, one odd byte, then ñ repeated.
    std::string text = "x";
    for (int i = 0; i < 600; ++i)
        text += "\xC3\xB1";
    const std::string line = formatLogLine(0, text);
    EXPECT_EQ(line.size(), 998u);
    EXPECT_EQ(line.back(), '\xB1');
}

// The log on disk: a file that reaches its size is set aside, a few older ones are kept, and
// what they hold together is every text of the last ones written, in order.
TEST(RotatingLogFile, SetsFullFilesAsideAndKeepsTheNewestText) {
    TempWorkingDir dir;
    const std::string path = (dir.path() / "bitacora.log").string();
    RotatingLogFile log(path, 100, 2);
    std::string written;
    for (int i = 0; i < 20; ++i) {
        const std::string line = "2026-12-16 08:00:00: linea " + std::to_string(i) + "\n";
        log.append(line);
        written += line;
    }
    const auto read = [](const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_FALSE(std::filesystem::exists(path + ".3"));
    for (const std::string& file : {path, path + ".1", path + ".2"})
        EXPECT_LE(read(file).size(), 100u) << file;
    const std::string kept = read(path + ".2") + read(path + ".1") + read(path);
    EXPECT_GT(kept.size(), 200u);
    EXPECT_TRUE(written.ends_with(kept));
}

// Text the disk would not take (here: no folder yet; a full disk alike) waits, and reaches the
// file once, in order, with the next text it takes.
TEST(RotatingLogFile, TextTheDiskRefusedIsWrittenOnceItTakesIt) {
    TempWorkingDir dir;
    RotatingLogFile log((dir.path() / "quiltra-data" / "bitacora.log").string());
    log.append("antes\n"); // nowhere to write: kept, nothing fails
    log.append("sin lugar\n");
    std::filesystem::create_directories(dir.path() / "quiltra-data");
    log.append("después\n");
    log.append("luego\n");
    std::ifstream in(dir.path() / "quiltra-data" / "bitacora.log");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              "antes\nsin lugar\ndespués\nluego\n");
}
