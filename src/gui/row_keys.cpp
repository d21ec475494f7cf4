#include "gui/row_keys.h"

RowKey rowKeyOf(const QKeyEvent* event) {
    // Shift gives + on many keyboards, the keypad gives it on all of them.
    const Qt::KeyboardModifiers commands =
        event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
    if (commands != Qt::NoModifier)
        return RowKey::Other;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return RowKey::Enter;
    case Qt::Key_Plus:
        return RowKey::Plus;
    case Qt::Key_Minus:
        return RowKey::Minus;
    default:
        break;
    }
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint() ? RowKey::Text : RowKey::Other;
}
