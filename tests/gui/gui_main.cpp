#include "support/qt_app.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new QtEnvironment); // gtest owns it
    return RUN_ALL_TESTS();
}
