/*
 * Turns key presses on a list into signals, testing for Enter, then stepping, then text, and
 * claims a key only when its signal has a listener. A refused key goes back to the view, and
 * keyHandled then compares the row before and after.
 */
#include "gui/row_keys.h"

#include <QMetaMethod>

bool RowKeys::takeKey(QKeyEvent* event, const QModelIndex& current) {
    // Shift gives + on many keyboards, the keypad gives it on all of them.
    const Qt::KeyboardModifiers commands =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (commands != Qt::NoModifier)
        return false;
    // A key nobody hears falls through to the later tests: + with stepPressed unheard can still go
    // out as textTyped.
    const auto heard = [this](auto signal) {
        return isSignalConnected(QMetaMethod::fromSignal(signal));
    };
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && current.isValid() &&
        heard(&RowKeys::rowEntered)) {
        event->accept();
        emit rowEntered(current.row());
        return true;
    }
    if ((key == Qt::Key_Plus || key == Qt::Key_Minus) && current.isValid() &&
        heard(&RowKeys::stepPressed)) {
        event->accept();
        emit stepPressed(current.row(), key == Qt::Key_Plus ? +1 : -1);
        return true;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).isPrint() && heard(&RowKeys::textTyped)) {
        event->accept();
        emit textTyped(text);
        return true;
    }
    return false;
}

void RowKeys::keyHandled(const QModelIndex& before, const QModelIndex& now) {
    // An invalid index has row -1, so going from no current row to row 0 is told, while a change
    // of column alone is not.
    if (now.isValid() && now.row() != before.row())
        emit rowMovedByKey(now.row());
}

void RowKeys::focusTaken(const QFocusEvent* event, const QModelIndex& current) {
    if (event->reason() != Qt::MouseFocusReason && current.isValid())
        emit rowMovedByKey(current.row());
}
