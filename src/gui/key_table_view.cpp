/*
 * Moves the current row of a table by keyboard while keeping the current cell on a shown column. A
 * key press goes to rowKeys_ first and reaches Qt's handling only if it is not taken there; Qt
 * then asks moveCursor for the next cell, which first leaves a hidden column. Changes of the
 * current cell and of the selection are passed on to assistive technology.
 */
#include "gui/key_table_view.h"

#include "gui/uniform_row_accessible.h"

#include <QHeaderView>

int firstShownColumn(const QTableView* view) {
    const QHeaderView* header = view->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual)
        if (const int column = header->logicalIndex(visual); !header->isSectionHidden(column))
            return column;
    return -1;
}

KeyTableView::KeyTableView(QWidget* parent) : QTableView(parent) {
    installUniformRowAccessibility();
    setTabKeyNavigation(false);
}

void KeyTableView::leaveHiddenColumn() {
    const QModelIndex current = currentIndex();
    if (!current.isValid() || !isColumnHidden(current.column()))
        return;
    // NoUpdate moves only the current cell, so the selected row stays as it was. With every column
    // hidden the cell stays where it is.
    if (const int shown = firstShownColumn(this); shown >= 0)
        selectionModel()->setCurrentIndex(model()->index(current.row(), shown),
                                          QItemSelectionModel::NoUpdate);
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
    leaveHiddenColumn();
    // Without Ctrl, Qt's table takes Home and End as the first and last column of the same row.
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
