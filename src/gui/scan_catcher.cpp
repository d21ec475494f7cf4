/*
 * Holds typed characters back until their timing shows whether they are a scan or handwork.
 * takeKey gathers them in held_, and either Enter hands them to onScan_ or release() inserts them
 * into the field, on a pause, another key or the timer.
 */
#include "gui/scan_catcher.h"

namespace {
bool isTyped(const QKeyEvent& key) {
    const QString text = key.text();
    const Qt::KeyboardModifiers commands =
        key.modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier | Qt::GroupSwitchModifier);
    return !text.isEmpty() && text.at(0).isPrint() && commands == Qt::NoModifier &&
           !key.isAutoRepeat();
}

bool isEnter(const QKeyEvent& key) {
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) &&
           (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}
} // namespace

ScanCatcher::ScanCatcher(QLineEdit* field, std::function<void(const QString& code)> onScan)
    : QObject(field), field_(field), onScan_(std::move(onScan)) {
    releaseTimer_.setSingleShot(true);
    releaseTimer_.setInterval(releaseAfterMs);
    connect(&releaseTimer_, &QTimer::timeout, this, &ScanCatcher::release);
}

bool ScanCatcher::takeKey(const QKeyEvent& key) {
    // A key that carries no time (made up by software) cannot be judged: it was typed.
    if (key.timestamp() == 0) {
        release();
        return false;
    }
    // Unsigned: a time before the last one reads as a long pause.
    const bool quick = key.timestamp() - lastKeyTime_ <= scanKeyGapMs;
    if (isTyped(key)) {
        // With keys at 1000, 1030 and 1100 ms, the gap of 30 keeps the first two together; the gap
        // of 70 sends both to the field and the third starts a new run.
        if (!held_.isEmpty() && !quick)
            release();
        held_ += key.text();
        lastKeyTime_ = key.timestamp();
        releaseTimer_.start();
        return true;
    }
    if (isEnter(key) && quick && held_.size() >= shortestScan) {
        const QString code = held_;
        // Emptied before the callback, so a release() called from within it inserts nothing.
        held_.clear();
        releaseTimer_.stop();
        onScan_(code);
        return true;
    }
    release();
    return false;
}

void ScanCatcher::release() {
    releaseTimer_.stop();
    if (held_.isEmpty())
        return;
    const QString typed = held_;
    held_.clear();
    if (field_)
        field_->insert(typed);
}
