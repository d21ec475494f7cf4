#pragma once

// The controls every part of the editor's screen is made of, owned by the editor; Qt's layouts
// place them, so that the labels take the room their text needs in the desktop's font.
#include "gui/dialog_units.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

// Both lists show a 40-pixel picture per row.
constexpr int pictureRowHeight = 44;

QLabel* editorLabel(QWidget* editor, const char* text);
QLineEdit* editorField(QWidget* editor, const char* id);
// A button doing the action; its key is the editor's, Enter on it does nothing.
QPushButton* editorButton(QWidget* editor, const DialogUnits& du, const char* id, const char* text,
                          const std::function<void()>& action);
// A column of the editor under its title.
QVBoxLayout* editorColumn(QWidget* editor, const DialogUnits& du, const char* title, int indent);
// What the item list and the lines share: one row chosen at a time, nothing edited in place by
// the view, the pictures' size, headers that stay plain.
void setUpPictureList(QAbstractItemView* view, QHeaderView* header);
