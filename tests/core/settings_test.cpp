/*
 * Checks how loadSettings turns a key=value file into Settings: known keys override the defaults,
 * and whatever is absent or not acceptable leaves the default in place. The files have relative
 * names inside a temporary working directory.
 */
#include "core/settings.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

TEST(Settings, MissingFileGivesDefaults) {
    TempWorkingDir dir;
    const Settings s = loadSettings("nothing-here.conf");
    EXPECT_EQ(s.serviceBaseUrl, defaultSettings().serviceBaseUrl);
    EXPECT_EQ(s.demoToken.size(), 88u);
    EXPECT_TRUE(s.serviceBaseUrl.starts_with("https://"));
}

TEST(Settings, FileOverridesDefaultsAndSkipsNoise) {
    TempWorkingDir dir;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before loadSettings reads it.
    std::ofstream("a.conf") << "# comment\n\n  serviceBaseUrl = http://127.0.0.1:8080 \n"
                               "colour=blue\nnot a setting\ndemoToken=abc=def\n";
    const Settings s = loadSettings("a.conf");
    // Spaces around key and value are dropped and a final slash is added. The token is split at
    // its first equals sign only, so abc=def stays whole.
    EXPECT_EQ(s.serviceBaseUrl, "http://127.0.0.1:8080/");
    EXPECT_EQ(s.demoToken, "abc=def");
}

TEST(Settings, TransfersInFlightIsANumberInItsRange) {
    TempWorkingDir dir;
    EXPECT_EQ(defaultSettings().transfersInFlight, 6);
    // 64 and 65 pin the upper end of the range; 4x gives the default 6, not 4, so trailing
    // characters spoil the whole number.
    const std::pair<const char*, int> cases[] = {{"1", 1},    {"12", 12}, {"0", 6},  {"-3", 6},
                                                 {"seis", 6}, {"4x", 6},  {"65", 6}, {"64", 64}};
    for (const auto& [text, expected] : cases) {
        std::ofstream("t.conf") << "transfersInFlight=" << text << "\n";
        EXPECT_EQ(loadSettings("t.conf").transfersInFlight, expected) << text;
    }
}
