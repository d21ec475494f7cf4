#include "gui/key_table_view.h"

#include "gui/row_keys.h"

#include <QFocusEvent>
#include <QMetaMethod>

void KeyTableView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    switch (rowKeyOf(event)) {
    case RowKey::Enter:
        if (!current.isValid())
            break;
        event->accept();
        emit rowEntered(current.row());
        return;
    case RowKey::Plus:
    case RowKey::Minus:
        if (!current.isValid() ||
            !isSignalConnected(QMetaMethod::fromSignal(&KeyTableView::stepPressed)))
            break;
        event->accept();
        emit stepPressed(current.row(), rowKeyOf(event) == RowKey::Plus ? +1 : -1);
        return;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
    const QModelIndex now = currentIndex();
    if (now.isValid() && now.row() != current.row())
        emit rowMovedByKey(now.row());
}

void KeyTableView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    if (event->reason() != Qt::MouseFocusReason && currentIndex().isValid())
        emit rowMovedByKey(currentIndex().row());
}

QModelIndex KeyTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (action == MoveHome || action == MoveEnd)
        modifiers |= Qt::ControlModifier;
    return QTableView::moveCursor(action, modifiers);
}
