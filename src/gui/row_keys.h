#pragma once

#include <QKeyEvent>
#include <QString>

// What a key pressed in a list of rows means to the counter: Enter on the row, + or - on its
// quantity, or text for a search field.
enum class RowKey { Other, Enter, Plus, Minus, Text };

RowKey rowKeyOf(const QKeyEvent* event);
