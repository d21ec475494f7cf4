#pragma once

#include "platform/document_opener.h"

#include <functional>
#include <string>

// Opens local files with the desktop's default application (xdg-open's choice).
class QtDocumentOpener : public DocumentOpener {
  public:
    OpenResult open(const std::string& path) override;
};

// The desktop's default application for a MIME type, or empty when none is registered.
std::string defaultApplicationFor(const std::string& mimeType);
