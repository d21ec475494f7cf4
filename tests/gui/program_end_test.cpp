#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

// The log lines still queued when the program ends reach the log file, whether it was closed
// or ended by a signal it can catch; a real process each time.
TEST(ProgramEnd, QueuedLogLinesReachTheFile) {
    struct Case {
        const char* mode;
        int signal; // 0: closed
        int status;
    };
    const Case cases[] = {
        {"esperar", SIGTERM, -SIGTERM},
        {"esperar", SIGINT, -SIGINT},
        {"esperar", SIGHUP, -SIGHUP},
        {"cerrar", 0, 0},
    };
    for (const Case& c : cases) {
        TempWorkingDir dir;
        const std::string name = std::string(c.mode) + " " + std::to_string(c.signal);
        ChildProcess probe(LOG_END_PROBE_PATH, {c.mode}, dir.path().string());
        if (c.signal != 0) {
            ASSERT_TRUE(probe.waitForOutput("listo")) << probe.output();
            probe.signal(c.signal);
        }
        EXPECT_EQ(probe.wait(), c.status) << name << "\n" << probe.output();
        std::ifstream file(dir.path() / "quiltra-data" / "bitacora.log");
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        ASSERT_EQ(lines.size(), 1000u) << name;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].ends_with(": línea " + std::to_string(i))) << name << lines[i];
    }
}
