#pragma once

#include "gui/row_keys.h"

#include <QTableView>

// A table view whose rows answer the keys (see RowKeys).
class KeyTableView : public QTableView {
    Q_OBJECT
  public:
    explicit KeyTableView(QWidget* parent = nullptr);
    RowKeys* rowKeys() { return &rowKeys_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // Rows are chosen whole: Home and End go to the first and last row.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    // Told to assistive technology by the cells it reads: shown columns only.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;

  private:
    RowKeys rowKeys_;
};
