#pragma once

#include "gui/list_table.h"

#include <QLineEdit>

// Opens an edit box over the cell when it is in the table's editable column. Enter or leaving
// the box commits, Escape discards; a box commits at most once. The box and the cell it edits
// are the table's own, so two tables never share them.
void openCellEditor(ListTable& table, int row, int column);
// Writes the box's text into the cell, tells the table's owner and closes the box.
void commitCellEdit(QLineEdit* editBox, ListTable& table);
// Commits a box still open over the table (a save must not lose what was typed).
void commitOpenCellEdit(ListTable& table);
