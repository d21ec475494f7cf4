/*
 * Declares the clipboard implementation that works through Qt's application clipboard.
 */
#pragma once

#include "platform/clipboard.h"

class QtClipboard : public Clipboard {
  public:
    bool setText(const std::string& text) override;
};
