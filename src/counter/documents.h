#pragma once

#include "counter/counter_desk.h"

#include <cstdint>
#include <string>

// Opens a local file with the desktop's application for it; a failure is told in a box.
void openDocumentFile(const std::string& path, const CounterDesk& desk);

// The box that tells a document could not be fetched.
struct FetchFailureBox {
    const char* caption;
    const char* text;
    PromptIcon icon;
};
// Downloads a PDF into path; on failure (an empty path included) shows the box.
bool fetchDocument(const std::string& url, const std::string& path, const FetchFailureBox& box,
                   const CounterDesk& desk);

// The invoice's PDF under "facturas": fetched once, then always the stored file.
void openInvoiceDocument(int32_t idfactura, const std::string& snfactura, const CounterDesk& desk);

// Where an invoice's PDF is kept; empty when the number cannot be a plain file name.
std::string invoiceDocumentPath(const std::string& snfactura);
// Where a quotation's budget PDF is kept.
std::string budgetDocumentPath(int32_t quotationId);
