#pragma once

#include "platform/clipboard.h"
#include "platform/document_opener.h"

#include <filesystem>
#include <functional>
#include <vector>

// Test doubles: remember what they were given.
class RecordingClipboard : public Clipboard {
  public:
    bool setText(const std::string& value) override {
        text = value;
        return accept;
    }
    std::string text;
    bool accept = true;
};

class RecordingDocumentOpener : public DocumentOpener {
  public:
    // Like the desktop, it cannot open a file that is not there.
    OpenResult open(const std::string& path) override {
        opened.push_back(path);
        if (onOpen)
            onOpen();
        return std::filesystem::exists(path) ? result : OpenResult::FileMissing;
    }
    std::vector<std::string> opened;
    OpenResult result = OpenResult::Opened;
    std::function<void()> onOpen;
};
