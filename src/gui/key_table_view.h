#pragma once

#include "gui/row_keys.h"

#include <QTableView>

// A table view whose rows answer the keys (see RowKeys).
class KeyTableView : public QTableView {
    Q_OBJECT
  public:
    using QTableView::QTableView;
    RowKeys* rowKeys() { return &rowKeys_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // Rows are chosen whole: Home and End go to the first and last row.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

  private:
    RowKeys rowKeys_;
};
