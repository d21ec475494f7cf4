#pragma once

#include <string>

class Clipboard {
  public:
    virtual ~Clipboard() = default;
    // Puts UTF-8 text on the system clipboard as Unicode text; false when it was refused.
    virtual bool setText(const std::string& text) = 0;
};
