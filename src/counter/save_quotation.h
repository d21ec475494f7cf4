#pragma once

#include "counter/counter_desk.h"
#include "counter/editor_contents.h"
#include "records/records.h"

#include <cstdint>
#include <string>

// "Guardar": gives a new quotation its identity, takes the header and the lines from the
// editor (every line priced from the list chosen now), sends it to the service, stores it
// whatever the send's outcome and refreshes its row in the quotation list. now is in seconds
// since 1970. A quotation that another counter changed since the editor opened it is saved
// over only when the person says so; an invoiced one never is, and the person may save the
// editor's work as a new quotation instead. False when nothing was stored.
bool saveQuotation(Cotizacion& quotation, const EditorContents& contents, int64_t now,
                   const CounterDesk& desk);

struct SaveResult {
    bool stored = false; // false: nothing was stored
    // The work became a new quotation in place of this one, invoiced at another counter (0:
    // it did not), and that one's invoice number.
    int32_t invoicedId = 0;
    std::string invoicedNumber;
};
// saveQuotation, telling also what became of the work.
SaveResult saveQuotationWork(Cotizacion& quotation, const EditorContents& contents, int64_t now,
                             const CounterDesk& desk);
