/*
 * Runs the lock probe as separate processes to check that a working directory admits one running
 * instance at a time. Each test first waits for "running", which the probe prints only after
 * taking the lock, so the next start cannot race it. A refused start and a successful one both end
 * with 0, so the output tells them apart.
 */
#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {
const std::string probe = LOCK_PROBE_PATH;
const char* const refusal = "El programa no puede ejecutarse mas de una vez a la vez";
} // namespace

TEST(InstanceLock, FirstStartTakesTheLockAndASecondIsRefusedTouchingNothing) {
    TempWorkingDir dir; // empty: the very first start in this directory
    // lock-only skips createWorkspace, so an img folder found below would have to come from the
    // second process.
    ChildProcess first(probe, {"lock-only"}, dir.path());
    ASSERT_TRUE(first.waitForOutput("running"));
    ASSERT_TRUE(fs::exists(dir.path() / "quiltra-data/quiltra_tpv.lock"));

    ChildProcess second(probe, {}, dir.path());
    EXPECT_EQ(second.wait(), 0);
    EXPECT_NE(second.output().find(refusal), std::string::npos) << second.output();
    EXPECT_EQ(second.output().find("running"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path() / "quiltra-data/img")) << "second instance created files";
}

TEST(InstanceLock, AnotherWorkingDirectoryRunsIndependently) {
    TempWorkingDir one;
    TempWorkingDir two;
    ChildProcess first(probe, {"hold"}, one.path());
    ASSERT_TRUE(first.waitForOutput("running"));
    ChildProcess second(probe, {}, two.path());
    EXPECT_EQ(second.wait(), 0);
    EXPECT_NE(second.output().find("running"), std::string::npos) << second.output();
}

TEST(InstanceLock, KilledHolderLeavesNoStaleLock) {
    TempWorkingDir dir;
    {
        ChildProcess holder(probe, {"hold"}, dir.path());
        ASSERT_TRUE(holder.waitForOutput("running"));
        // In hold mode the probe pauses for ever, so the kill ends it with the lock still held.
        holder.kill();
        EXPECT_LT(holder.wait(), 0);
    }
    ChildProcess next(probe, {}, dir.path());
    EXPECT_EQ(next.wait(), 0);
    EXPECT_NE(next.output().find("running"), std::string::npos) << next.output();
}
