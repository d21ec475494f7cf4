/*
 * Runs the GUI tests on a thread marked as the UI one.
 */
#include "platform/ui_thread.h"
#include "support/qt_app.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    markUiThread();
    ::testing::AddGlobalTestEnvironment(new QtEnvironment); // gtest owns it
    return RUN_ALL_TESTS();
}
