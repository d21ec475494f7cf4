/*
 * Runs a probe program as a child process in a temporary directory and checks what it leaves
 * behind when it ends itself. The mode argument picks the way it ends; the tests then compare its
 * output, its exit status and the files it wrote under quiltra-data. Those files are read only
 * after wait() has given the status, so the child has finished writing by then.
 */
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

const std::string probe = EXIT_PROBE_PATH;

// A file that can't be opened gives an empty string, so a missing file shows up in the callers'
// size and find checks instead of as an exception.
std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// Whatever ends the process, the reason reaches standard error and the data directory.
TEST(FatalExit, TheReasonIsWrittenToStandardErrorAndTheDataDirectory) {
    struct Case {
        const char* mode;
        int status;
        const char* reason;
    };
    // The fatal mode ends with status 0 although it reports an error; the other two end with 1.
    const Case cases[] = {
        {"fatal", 0, "ERROR: DB 89: disk I/O error"},
        {"thread-throws", 1, "error inesperado en el hilo de prueba: std::bad_alloc"},
        {"terminate", 1, "terminación inesperada: sin atrapar"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TempWorkingDir dir;
        ChildProcess child(probe, {c.mode}, dir.path().string());
        EXPECT_TRUE(child.waitForOutput(std::string("El programa termina: ") + c.reason));
        EXPECT_EQ(child.wait(), c.status);
        const std::string written = fileText(dir.path() / "quiltra-data" / "ultimo-error.txt");
        // "YYYY-MM-DD hh:mm:ss reason"
        ASSERT_GT(written.size(), 20u) << written;
        // Ten characters of date, a space and eight of time make 19, so index 19 is the space
        // before the reason. The size check above has to come first: substr(19) throws on a
        // shorter string.
        const std::string stamp = written.substr(0, 19);
        EXPECT_TRUE(std::all_of(stamp.begin(), stamp.end(), [](char ch) {
            return std::isdigit(static_cast<unsigned char>(ch)) || ch == '-' || ch == ':' ||
                   ch == ' ';
        })) << written;
        EXPECT_EQ(written.substr(19), std::string(" ") + c.reason + "\n");
    }
}

// The lines still queued when the program cannot go on reach the log's file, the reason last,
// whichever thread ends it.
TEST(FatalExit, TheQueuedLogLinesAndTheReasonReachTheLogFile) {
    TempWorkingDir dir;
    ChildProcess child(probe, {"fatal-with-log"}, dir.path().string());
    EXPECT_EQ(child.wait(), 0);
    const std::string log = fileText(dir.path() / "quiltra-data" / "bitacora.log");
    const size_t saving = log.find(": Guardando Item 7\r\n");
    const size_t reason = log.find(": El programa termina: ERROR: DB 89: disk I/O error\r\n");
    // Both searches must have succeeded before the positions are compared: npos is the largest
    // size_t, so a missing reason would pass the less-than check.
    ASSERT_NE(saving, std::string::npos) << log;
    ASSERT_NE(reason, std::string::npos) << log;
    EXPECT_LT(saving, reason);
}
