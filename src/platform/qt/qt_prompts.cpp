/*
 * Builds a QMessageBox for each prompt, runs it through runModal so that the focus returns
 * afterwards, and turns the button pressed into the answer. Texts arrive as UTF-8 views and are
 * converted by length, as they need not end in a null.
 */
#include "platform/qt/qt_prompts.h"

#include "platform/qt/modal_box.h"

#include <QAbstractButton>
#include <QMessageBox>

namespace {
QString fromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QMessageBox::Icon boxIcon(PromptIcon icon) {
    switch (icon) {
    case PromptIcon::Error:
        return QMessageBox::Critical;
    case PromptIcon::Warning:
        return QMessageBox::Warning;
    case PromptIcon::Question:
        return QMessageBox::Question;
    case PromptIcon::None:
        return QMessageBox::NoIcon;
    default:
        return QMessageBox::Information;
    }
}
} // namespace

void QtPrompts::message(std::string_view caption, std::string_view text, PromptIcon icon,
                        PromptOwner owner) {
    // owner_ reads as null once its window is destroyed, and the box then stands on its own.
    QMessageBox box(owner == PromptOwner::MainWindow ? owner_.data() : nullptr);
    box.setWindowTitle(fromUtf8(caption));
    // Service errors and item titles are shown as they are, never taken for markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(fromUtf8(text));
    box.setIcon(boxIcon(icon));
    box.setStandardButtons(QMessageBox::Ok);
    runModal(box);
}

bool QtPrompts::confirm(std::string_view caption, std::string_view text) {
    QMessageBox box(owner_.data());
    box.setWindowTitle(fromUtf8(caption));
    box.setTextFormat(Qt::PlainText);
    box.setText(fromUtf8(text));
    box.setIcon(QMessageBox::Question);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.button(QMessageBox::Yes)->setText("Sí");
    box.button(QMessageBox::No)->setText("No");
    // Closing the box with Escape does not give Yes, so it counts as No.
    return runModal(box) == QMessageBox::Yes;
}
