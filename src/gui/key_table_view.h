#pragma once

#include <QTableView>

// A table view that tells what the person does on it with the keys, so that a list is as
// usable without the mouse as with it.
class KeyTableView : public QTableView {
    Q_OBJECT
  public:
    using QTableView::QTableView;

  signals:
    // The arrows, Page Up/Down, Home or End took the current row to another one.
    void rowMovedByKey(int row);
    // Enter on the current row.
    void rowEntered(int row);
    // + or - on the current row.
    void stepPressed(int delta);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};
