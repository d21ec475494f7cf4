#include "platform/qt/qt_prompts.h"

#include <QMessageBox>

void QtPrompts::message(std::string_view caption, std::string_view text, PromptIcon icon) {
    QMessageBox box(owner_);
    box.setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    box.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    box.setIcon(icon == PromptIcon::Error     ? QMessageBox::Critical
                : icon == PromptIcon::Warning ? QMessageBox::Warning
                                              : QMessageBox::Information);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}
