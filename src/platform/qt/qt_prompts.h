/*
 * Declares the Qt version of the prompts, whose owner window can be given at construction or
 * later.
 */
#pragma once

#include "platform/prompts.h"

#include <QPointer>
#include <QWidget>

// Modal message boxes owned by a window.
class QtPrompts : public Prompts {
  public:
    explicit QtPrompts(QWidget* owner = nullptr) : owner_(owner) {}
    void setOwner(QWidget* owner) { owner_ = owner; }
    void message(std::string_view caption, std::string_view text, PromptIcon icon,
                 PromptOwner owner) override;
    bool confirm(std::string_view caption, std::string_view text) override;

  private:
    // Becomes null when the window is destroyed, so it never dangles.
    QPointer<QWidget> owner_;
};
