#pragma once

#include "gui/list_table.h"

#include <QLineEdit>
#include <QPointer>

// The one in-place edit box that may be open, and the cell it edits.
extern QPointer<QLineEdit> activeCellEditor;
extern int editedRow;
extern int editedColumn;

// Opens an edit box over the cell when it is in the table's editable column. Enter or leaving
// the box commits, Escape discards; a box commits at most once.
void openCellEditor(ListTable& table, int row, int column);
// Writes the box's text into the cell, tells the table's owner and closes the box.
void commitCellEdit(QLineEdit* editBox, ListTable& table);
