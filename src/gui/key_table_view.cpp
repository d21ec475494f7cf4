#include "gui/key_table_view.h"

#include "gui/row_keys.h"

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
        emit stepPressed(rowKeyOf(event) == RowKey::Plus ? +1 : -1);
        return;
    default:
        break;
    }
    QTableView::keyPressEvent(event);
    const QModelIndex now = currentIndex();
    if (now.isValid() && now.row() != current.row())
        emit rowMovedByKey(now.row());
}
