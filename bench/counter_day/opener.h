#pragma once

#include "platform/document_opener.h"

#include <mutex>
#include <string>

class Journal;

// What the person has in hand when a document opens: an invoice being asked for.
struct InvoiceInHand {
    std::mutex mutex;
    bool active = false;
    std::string titulo;
    int quotation = 0;
};

// Opens nothing: journals the path, and an invoice asked for as invoiced.
class JournalingOpener : public DocumentOpener {
  public:
    JournalingOpener(Journal& journal, InvoiceInHand& invoice)
        : journal_(journal), invoice_(invoice) {}
    OpenResult open(const std::string& path) override;

  private:
    Journal& journal_;
    InvoiceInHand& invoice_;
};
