#pragma once

class QAbstractItemView;

// Counter screens are often touch screens: a finger drags the list, and it scrolls on with
// momentum; a tap selects the row as a click does; a press held on a row shows what a right
// click shows there.
void enableTouch(QAbstractItemView* view);

// The least height of a row or a button a finger must hit: 9 mm on a 15-inch 1024x768 screen.
constexpr int fingerHeight = 30;
