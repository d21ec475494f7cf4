#include "core/log_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <zlib.h>

namespace {

std::string readPlain(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What a gzip file decompresses to, as zcat would give it; nothing when it is not gzip.
std::optional<std::string> readCompressed(const std::string& file) {
    gzFile in = gzopen(file.c_str(), "rb");
    if (!in)
        return std::nullopt;
    std::string text;
    char buffer[4096];
    int n = 0;
    while ((n = gzread(in, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    const bool whole = n == 0 && gzdirect(in) == 0;
    gzclose(in);
    return whole ? std::optional(text) : std::nullopt;
}

std::string logLine(int i) {
    return "2026-12-16 08:00:00: Actualizando Item " + std::to_string(i) + "\r\n";
}

} // namespace

// A file that reaches its size is set aside compressed, the newest as ".1.gz"; together with
// the file written to, the files kept decompress to the newest text written, in order.
TEST(RotatingLogFile, SetsFullFilesAsideCompressedAndKeepsTheNewestText) {
    TempWorkingDir dir;
    const std::string path = (dir.path() / "bitacora.log").string();
    std::string written;
    {
        RotatingLogFile log(path, {.fileBytes = 200, .keptFiles = 3, .keptBytes = 1 << 20});
        for (int i = 0; i < 60; ++i) {
            log.append(logLine(i));
            written += logLine(i);
        }
        log.finishCompression();
        for (int n = 1; n <= 3; ++n)
            EXPECT_FALSE(std::filesystem::exists(path + "." + std::to_string(n))) << n;
        EXPECT_FALSE(std::filesystem::exists(path + ".4.gz"));
        std::string kept = readPlain(path);
        EXPECT_LE(kept.size(), 200u);
        for (int n = 1; n <= 3; ++n) {
            const auto text = readCompressed(path + "." + std::to_string(n) + ".gz");
            ASSERT_TRUE(text) << n;
            EXPECT_LE(text->size(), 200u) << n;
            EXPECT_TRUE(text->ends_with("\r\n")) << n; // whole lines in each
            kept = *text + kept;
        }
        EXPECT_GT(kept.size(), 600u);
        EXPECT_TRUE(written.ends_with(kept));
        // Written on after a while, the same file goes on.
        log.append(logLine(60));
        written += logLine(60);
    }
    RotatingLogFile reopened(path, {.fileBytes = 200, .keptFiles = 3, .keptBytes = 1 << 20});
    reopened.append(logLine(61));
    written += logLine(61);
    EXPECT_TRUE(written.ends_with(readPlain(path)));
    EXPECT_TRUE(readPlain(path).ends_with(logLine(60) + logLine(61)));
}

// Text that hardly compresses: the oldest files go once the kept ones would take more than
// their total, whatever their count allows.
TEST(RotatingLogFile, TheKeptFilesStayWithinTheirTotal) {
    TempWorkingDir dir;
    const std::string path = (dir.path() / "bitacora.log").string();
    const LogFileLimits limits{.fileBytes = 1000, .keptFiles = 100, .keptBytes = 5000};
    std::mt19937 random(20261216);
    std::string written;
    RotatingLogFile log(path, limits);
    for (int i = 0; i < 500; ++i) {
        std::string line = "2026-12-16 08:00:00: ";
        for (int c = 0; c < 80; ++c)
            line += static_cast<char>('!' + random() % 90);
        line += "\n";
        log.append(line);
        written += line;
    }
    log.finishCompression();
    uint64_t total = 0;
    std::string kept = readPlain(path);
    int n = 1;
    for (; std::filesystem::exists(path + "." + std::to_string(n) + ".gz"); ++n) {
        const std::string file = path + "." + std::to_string(n) + ".gz";
        total += std::filesystem::file_size(file);
        kept = readCompressed(file).value_or("") + kept;
    }
    EXPECT_GT(n, 3); // several kept
    EXPECT_LE(total, limits.keptBytes);
    EXPECT_GT(total + 1100, limits.keptBytes); // and no fewer than fit
    EXPECT_TRUE(written.ends_with(kept));
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_TRUE(entry.path().filename().string() == "bitacora.log" ||
                    entry.path().extension() == ".gz")
            << entry.path();
}

// The program ended while a file set aside was being compressed: the next start finishes it,
// whether the compressed file was not there yet or was whole already.
TEST(RotatingLogFile, AFileLeftUncompressedIsCompressedAtTheNextStart) {
    for (const bool compressedAlready : {false, true}) {
        TempWorkingDir dir;
        const std::string path = (dir.path() / "bitacora.log").string();
        std::ofstream(path + ".1") << logLine(1);
        std::ofstream(path + ".2.gz") << "older";
        if (compressedAlready) {
            gzFile out = gzopen((path + ".1.gz").c_str(), "wb");
            gzputs(out, logLine(1).c_str());
            gzclose(out);
        }
        RotatingLogFile log(path);
        log.finishCompression();
        EXPECT_FALSE(std::filesystem::exists(path + ".1")) << compressedAlready;
        EXPECT_EQ(readCompressed(path + ".1.gz"), logLine(1)) << compressedAlready;
        EXPECT_EQ(readPlain(path + ".2.gz"), "older");
    }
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
    EXPECT_EQ(readPlain((dir.path() / "quiltra-data" / "bitacora.log").string()),
              "antes\nsin lugar\ndespués\nluego\n");
}

// Past what is held, lines go from the middle: the first ones (why the disk refused) and the
// newest reach the file, whole and in order, with one line that says how many went.
TEST(RotatingLogFile, TextHeldTooLongLosesItsMiddleNotWhy) {
    TempWorkingDir dir;
    const auto folder = dir.path() / "quiltra-data";
    RotatingLogFile log((folder / "bitacora.log").string());
    const std::string why = "2026-12-16 08:00:00: No hay espacio en el disco: no se pudo "
                            "escribir en db.db (database or disk is full).\r\n";
    log.append(why);
    int lines = 0;
    size_t held = why.size();
    while (held < 3 * RotatingLogFile::maxPendingBytes) {
        log.append(logLine(lines));
        held += logLine(lines++).size();
    }
    std::filesystem::create_directories(folder);
    log.append("2026-12-16 08:09:00: El disco vuelve a guardar: sigue lo pendiente.\r\n");

    const std::string text = readPlain((folder / "bitacora.log").string());
    EXPECT_TRUE(text.starts_with(why + logLine(0) + logLine(1)));
    EXPECT_TRUE(text.ends_with(logLine(lines - 2) + logLine(lines - 1) +
                               "2026-12-16 08:09:00: El disco vuelve a guardar: sigue lo "
                               "pendiente.\r\n"));
    EXPECT_LE(text.size(), RotatingLogFile::maxPendingBytes + 200);
    // Every line kept whole, and the ones between counted once.
    std::vector<std::string> kept;
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "a line cut short";
        kept.push_back(text.substr(start, end + 1 - start));
        start = end + 1;
    }
    const auto note = std::find_if(kept.begin(), kept.end(), [](const std::string& line) {
        return line.find("Se omitieron ") != std::string::npos;
    });
    ASSERT_NE(note, kept.end());
    const size_t dropped = std::stoul(note->substr(note->find("Se omitieron ") + 13));
    EXPECT_TRUE(note->ends_with(" líneas del registro que el disco no guardó.\r\n")) << *note;
    // The why line, the lines kept, the dropped ones and the last line add up to what came.
    EXPECT_EQ(kept.size() - 1 + dropped, static_cast<size_t>(lines) + 2);
    for (auto line = std::next(note); line != std::prev(kept.end()); ++line)
        EXPECT_TRUE(line->starts_with("2026-12-16 08:00:00: Actualizando Item "));
}
