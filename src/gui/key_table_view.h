#pragma once

#include "gui/row_keys.h"

#include <QTableView>

// The leftmost column on screen, or -1 when every column is hidden.
int firstShownColumn(const QTableView* view);

// A table view whose rows answer the keys (see RowKeys). Tab and Shift+Tab leave it for the
// next control; the arrows, Page Up/Down, Home and End move the current row.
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
    // Qt's table moves no cursor from a hidden column: the keys start from a shown one.
    void leaveHiddenColumn();

    RowKeys rowKeys_;
};
