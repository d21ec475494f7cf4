#pragma once

#include <QDialog>

// Runs a box modally and, once it closes, gives the keys back where they were: the window the
// box returns to is activated again and the control that had the focus takes it back. Without
// a window manager nothing else activates that window, and its shortcuts (Ctrl+N, the function
// keys) fire only in the active window.
int runModal(QDialog& box);
