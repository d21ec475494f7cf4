#pragma once

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>

#include <string>
#include <vector>

// The visible labels and buttons inside a page or dialog, with their texts.
inline std::vector<std::pair<QWidget*, QString>> textControls(QWidget* page) {
    std::vector<std::pair<QWidget*, QString>> controls;
    for (QWidget* control : page->findChildren<QWidget*>()) {
        if (!control->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(control))
            controls.emplace_back(control, label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(control))
            controls.emplace_back(control, button->text());
    }
    return controls;
}

// The texts shown cut. What a control needs to show its text whole is its size hint: text,
// indent, padding and the check box's square.
inline std::vector<std::string> cutTexts(QWidget* page) {
    std::vector<std::string> cut;
    for (const auto& [control, text] : textControls(page)) {
        // A wrapped text needs its height at the width it has.
        if (auto* label = qobject_cast<QLabel*>(control); label && label->wordWrap()) {
            if (label->heightForWidth(label->width()) > label->height())
                cut.push_back(text.toStdString() + " (wrapped)");
            continue;
        }
        if (control->width() < control->sizeHint().width() ||
            QFontMetrics(control->font()).horizontalAdvance(text) > control->contentsRect().width())
            cut.push_back(text.toStdString() + " (" + std::to_string(control->width()) + " < " +
                          std::to_string(control->sizeHint().width()) + ")");
    }
    return cut;
}

// The texts of controls that do not lie wholly inside the area (in global coordinates).
inline std::vector<std::string> textsOutside(QWidget* page, const QRect& area) {
    std::vector<std::string> outside;
    for (const auto& [control, text] : textControls(page)) {
        const QRect shown(control->mapToGlobal(QPoint(0, 0)), control->size());
        if (!area.contains(shown))
            outside.push_back(text.toStdString());
    }
    return outside;
}
