#pragma once

#include <QFocusEvent>
#include <QKeyEvent>
#include <QModelIndex>
#include <QObject>

// What the person does with the keys on a list of rows, told as signals, so that a list is as
// usable without the mouse as with it. A view hands it its key presses and focus; a key whose
// signal nobody hears goes on to the view as usual.
class RowKeys : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;

    // Takes Enter, + and -, and printable text, on the view's current row; false for the other
    // keys, which the view handles itself.
    bool takeKey(QKeyEvent* event, const QModelIndex& current);
    // After the view handled a key: tells a move to another row.
    void keyHandled(const QModelIndex& before, const QModelIndex& now);
    // The view took the focus: by keys (not a click), its current row is where the keys act.
    void focusTaken(const QFocusEvent* event, const QModelIndex& current);

  signals:
    // The keys now act on this row: the arrows, Page Up/Down, Home or End moved to it, or the
    // list took the focus by keys with it current.
    void rowMovedByKey(int row);
    // Enter on the current row.
    void rowEntered(int row);
    // + or - on the current row.
    void stepPressed(int row, int delta);
    // Printable text typed while the list has the focus.
    void textTyped(const QString& text);
};
