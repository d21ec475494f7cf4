#pragma once

#include <string>

class DocumentOpener {
  public:
    virtual ~DocumentOpener() = default;
    // Opens a local document with the desktop's application for its type.
    virtual bool open(const std::string& path) = 0;
};
