// The screen tests run on one offscreen screen of the size given in QUILTRA_TEST_SCREEN
// ("1024x768", or "1366x768@120" for text at 120 dots per inch, 125 %, as QT_FONT_DPI gives a
// desktop); 1280x800 when unset.
#include "platform/ui_thread.h"
#include "support/qt_app.h"

#include <QByteArray>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    markUiThread();
    int width = 1280;
    int height = 800;
    int dpi = 0;
    const QByteArray size = qgetenv("QUILTRA_TEST_SCREEN");
    if (!size.isEmpty() && std::sscanf(size.constData(), "%dx%d@%d", &width, &height, &dpi) < 2) {
        std::fprintf(stderr, "QUILTRA_TEST_SCREEN: %s is not WIDTHxHEIGHT[@DPI]\n",
                     size.constData());
        return 2;
    }
    if (dpi > 0)
        qputenv("QT_FONT_DPI", QByteArray::number(dpi));
    const std::filesystem::path config = std::filesystem::temp_directory_path() /
                                         ("quiltra-screen-" + std::to_string(getpid()) + ".json");
    std::ofstream(config) << R"({"windowFrameMargins": true, "screens": [{"name": "counter",)"
                          << R"( "x": 0, "y": 0, "width": )" << width << R"(, "height": )" << height
                          << R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    ::testing::AddGlobalTestEnvironment( // gtest owns it
        new QtEnvironment(QByteArray("offscreen:configfile=") + config.c_str()));
    const int status = RUN_ALL_TESTS();
    std::filesystem::remove(config);
    return status;
}
