#include "app/program_end.h"

#include "core/process_exit.h"
#include "gui/main_window.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler only writes the signal's number into this pipe; the UI thread reads it.
int signalPipe[2] = {-1, -1};

void noteSignal(int signal) {
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

void endOnTerminationSignals(MainWindow& window) {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // the signals keep ending the program at once
    auto* notifier =
        new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [&window] {
        unsigned char byte = 0;
        if (::read(signalPipe[0], &byte, 1) != 1)
            return;
        const int signal = byte;
        window.writeQueuedLogLines();
        std::fflush(nullptr);
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        endProcess(128 + signal); // only if the signal was blocked
    });
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

void endOnFatalErrors(MainWindow& window) {
    setLastWordsOnExit([&window] { window.writeQueuedLogLines(); });
}

void endAfterEventLoop(MainWindow& window, int status) {
    window.writeQueuedLogLines();
    // The worker is never joined: end here before global destructors run under its feet.
    endProcess(status);
}
