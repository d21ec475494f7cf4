#pragma once

#include <string>

// Why a document could not be opened, in the terms the user is told.
enum class OpenResult { Opened, FileMissing, FolderMissing, AccessDenied, NoApplication, Unknown };

class DocumentOpener {
  public:
    virtual ~DocumentOpener() = default;
    // Opens a local document with the desktop's application for its type. Never a URL or a
    // command: only a file that exists on this machine.
    virtual OpenResult open(const std::string& path) = 0;
};
