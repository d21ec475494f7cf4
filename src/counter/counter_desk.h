#pragma once

#include "platform/document_opener.h"
#include "platform/prompts.h"
#include "quote/working_quotation.h"

#include <cstdint>
#include <functional>
#include <string_view>

// What the counter's flows need from the desktop and the windows: boxes, the PDF application,
// the quotation list and the log view.
struct CounterDesk {
    Prompts& prompts;
    DocumentOpener& documents;
    LocalIdentities& identities; // the local ids given in this run
    std::function<void(int32_t id)> refreshQuotationRow;
    std::function<void(std::string_view text)> appendLogText; // straight into the log view
    // A local quotation the service now holds under its own id.
    std::function<void(int32_t localId, int32_t id)> renumberQuotation;
    // Seconds since 1970; the system's clock when empty (tests put their own).
    std::function<int64_t()> clock{};
};

int64_t deskNow(const CounterDesk& desk);
