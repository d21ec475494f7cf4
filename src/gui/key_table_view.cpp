#include "gui/key_table_view.h"

#include "gui/uniform_row_accessible.h"

KeyTableView::KeyTableView(QWidget* parent) : QTableView(parent) {
    installUniformRowAccessibility();
}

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

void KeyTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // QTableView's own tells the cell by a number that counts the hidden columns.
    QAbstractItemView::currentChanged(current, previous);
    tellCurrentCell(this, current);
}

void KeyTableView::selectionChanged(const QItemSelection& selected,
                                    const QItemSelection& deselected) {
    QAbstractItemView::selectionChanged(selected, deselected);
    tellSelectionChanged(this, selected, deselected);
}
