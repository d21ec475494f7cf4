/*
 * Makes the labels, fields, buttons and titled columns the editor's screen is assembled from. Each
 * widget is created as a child of the editor, so Qt deletes it with the editor; the column layout
 * has no parent until the caller adds it to another layout.
 */
#include "gui/editor/editor_controls.h"

#include "gui/touch_support.h"

QLabel* editorLabel(QWidget* editor, const char* text) {
    return new QLabel(QString::fromUtf8(text), editor);
}

QLineEdit* editorField(QWidget* editor, const char* id) {
    auto* field = new QLineEdit(editor);
    field->setObjectName(id);
    return field;
}

QPushButton* editorButton(QWidget* editor, const DialogUnits& du, const char* id, const char* text,
                          const std::function<void()>& action) {
    auto* button = new QPushButton(QString::fromUtf8(text), editor);
    button->setObjectName(id);
    // Qt turns this on for buttons inside a dialog, where Enter in a field would then click one of
    // them.
    button->setAutoDefault(false);
    button->setMinimumWidth(du.x(50));
    // A finger on a touch screen hits it.
    button->setMinimumHeight(fingerHeight);
    // With the editor as context, the connection ends when the editor is destroyed, so the action
    // cannot run on a dead editor.
    QObject::connect(button, &QPushButton::clicked, editor, action);
    return button;
}

QVBoxLayout* editorColumn(QWidget* editor, const DialogUnits& du, const char* title, int indent) {
    auto* column = new QVBoxLayout;
    QLabel* titleLabel = editorLabel(editor, title);
    titleLabel->setIndent(du.x(indent));
    column->addWidget(titleLabel);
    return column;
}

// The header is passed separately because QAbstractItemView has no accessor for it.
void setUpPictureList(QAbstractItemView* view, QHeaderView* header) {
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setIconSize(QSize(40, 40));
    header->setHighlightSections(false);
}
