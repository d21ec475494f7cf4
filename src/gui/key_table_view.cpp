#include "gui/key_table_view.h"

void KeyTableView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    if (rowKeys_.takeKey(event, current))
        return;
    QTableView::keyPressEvent(event);
    rowKeys_.keyHandled(current, currentIndex());
}

void KeyTableView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    rowKeys_.focusTaken(event, currentIndex());
}

QModelIndex KeyTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (action == MoveHome || action == MoveEnd)
        modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(action, modifiers);
}
