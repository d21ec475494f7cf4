#pragma once

#include "platform/document_opener.h"

class QtDocumentOpener : public DocumentOpener {
  public:
    bool open(const std::string& path) override;
};
