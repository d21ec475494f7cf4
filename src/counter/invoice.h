#pragma once

#include "counter/counter_desk.h"
#include "counter/editor_contents.h"
#include "records/records.h"

#include <cstdint>

enum class InvoiceOutcome { EditorStays, EditorCloses };

// "Facturar": asks first, saves, checks that the quotation can be invoiced, has the service
// invoice it, records the invoice on the quotation and opens its PDF. The editor closes only
// after an invoice was made.
InvoiceOutcome invoiceQuotation(Cotizacion& quotation, const EditorContents& contents, int64_t now,
                                const CounterDesk& desk);
