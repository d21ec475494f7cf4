// The demo service as started from a shell: what it refuses before it generates anything.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {
struct DemoRun {
    int status = -1;
    std::string output;
};

DemoRun runDemo(const std::string& arguments) {
    DemoRun run;
    // Bounded: a demo that took the token would serve for ever.
    const std::string command =
        "timeout 20 " + std::string(QUILTRA_DEMO_SERVICE) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe))
        run.output += buffer.data();
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
} // namespace

// A token the program would refuse without asking makes a demo nobody can enter: said at once.
TEST(DemoCommand, ATokenTooShortForTheProgramIsRefusedAtOnce) {
    const auto state = std::filesystem::temp_directory_path() /
                       ("demo-token-" + std::to_string(::getpid()) + ".db");
    for (const char* token : {"T", "T40", "ABCD"}) {
        SCOPED_TRACE(token);
        const DemoRun run = runDemo(std::string("--port 0 --items 1 --token ") + token +
                                    " --state " + state.string());
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.output.find("menos de 5 caracteres"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Generando"), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(state));
    }
    std::filesystem::remove(state); // left only by a demo that took the token
}
