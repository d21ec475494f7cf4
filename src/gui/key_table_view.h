#pragma once

#include <QTableView>

// A table view that tells what the person does on it with the keys, so that a list is as
// usable without the mouse as with it.
class KeyTableView : public QTableView {
    Q_OBJECT
  public:
    using QTableView::QTableView;

  signals:
    // The keys now act on this row: the arrows, Page Up/Down, Home or End moved to it, or the
    // list took the focus by keys with it current.
    void rowMovedByKey(int row);
    // Enter on the current row.
    void rowEntered(int row);
    // + or - on the current row.
    void stepPressed(int row, int delta);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // Rows are chosen whole: Home and End go to the first and last row.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
};
