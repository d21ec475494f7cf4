#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

// One QApplication for a test program, on the offscreen platform (with its options, such as a
// configuration of screens).
class QtEnvironment : public ::testing::Environment {
  public:
    explicit QtEnvironment(QByteArray platform = "offscreen") : platform_(std::move(platform)) {}

    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", platform_);
        static int argc = 1;
        static char name[] = "gui_tests";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { app_.reset(); }

  private:
    QByteArray platform_;
    std::unique_ptr<QApplication> app_;
};

// Runs the event loop until the condition holds or the time is up.
template <typename Condition> bool processEventsUntil(Condition condition, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        // Outside an event loop deferred deletions wait for this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}
