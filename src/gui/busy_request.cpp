/*
 * Parks the UI thread in a nested event loop while a helper thread runs blocking work, so windows
 * go on repainting while an application-wide filter drops input. The helper ends by queueing the
 * loop's quit; the UI thread then joins it and puts back the cursor and the depth.
 * installBusyRunner hands this to the sync layer as its runner.
 */
#include "gui/busy_request.h"

#include "sync/blocking_call.h"
#include "sync/http_transport.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <thread>

namespace {

// Changed on the UI thread only. A count and not a flag, so that the end of a nested wait does not
// clear the outer one.
int busyDepth = 0;

// Drops what the user does while the UI thread waits: clicks, keys, wheels and closing a
// window would otherwise act on a quotation that is half saved.
class InputBlocker : public QObject {
  public:
    InputBlocker() { qApp->installEventFilter(this); }
    ~InputBlocker() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            return true;
        case QEvent::Close: {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->isWindow()) {
                // A close event starts out accepted: swallowing it without ignore() would still
                // let the window close.
                event->ignore();
                return true;
            }
            return false;
        }
        default:
            return false;
        }
    }
};

} // namespace

bool uiRequestRunning() {
    return busyDepth > 0;
}

void runWhileBusy(const std::function<void()>& work, long limitSeconds) {
    // Run in place like this, the work does not get limitSeconds.
    if (!qApp || QThread::currentThread() != qApp->thread()) {
        work();
        return;
    }
    ++busyDepth;
    InputBlocker blocker;
    QApplication::setOverrideCursor(Qt::WaitCursor);

    QEventLoop loop;
    std::atomic<bool> done{false};
    std::thread helper([&] {
        {
            const ScopedRequestTimeLimit limit(limitSeconds);
            work();
        }
        done = true;
        // Queued to the loop's own thread: if it is posted between the check of done and exec(),
        // it waits there and ends the loop as soon as it starts.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!done)
        loop.exec();
    // The helper uses loop and done by reference, so it must be over before they go out of scope.
    helper.join();

    QApplication::restoreOverrideCursor();
    --busyDepth;
}

void installBusyRunner(long limitSeconds) {
    setBlockingRunner(
        [limitSeconds](const std::function<void()>& work) { runWhileBusy(work, limitSeconds); });
}
