#pragma once

#include <QString>
#include <QWidget>

// Keys as a scanner and a cashier give them: to an open drop-down list, else to a box, else to
// the focus, else to the active window.
QWidget* keyTarget();
// One key, pressed and released; what it runs (a box, a request) runs inside the press. False
// when nothing could take it.
bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Each character as a key giving that text (a scanner types so), accents included.
void type(const QString& text);
// The object name of the focus widget, or nothing.
QString focusName();
