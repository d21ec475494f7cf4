#include "platform/ui_thread.h"

#include <gtest/gtest.h>
#include <thread>

TEST(UiThread, OnlyTheMarkedThreadPassesOnceMarked) {
    clearUiThreadMark();
    bool elsewhere = false;
    std::thread([&] { elsewhere = onUiThread(); }).join();
    EXPECT_TRUE(elsewhere); // nothing marked yet: the plain layers' tests run anywhere

    markUiThread();
    std::thread([&] { elsewhere = onUiThread(); }).join();
    EXPECT_FALSE(elsewhere);
    EXPECT_TRUE(onUiThread());
    clearUiThreadMark();
}
