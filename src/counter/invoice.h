#pragma once

#include "counter/counter_desk.h"
#include "counter/editor_contents.h"
#include "records/records.h"

#include <cstdint>

enum class InvoiceOutcome { EditorStays, EditorCloses };

// "Facturar": asks first, saves, checks that the quotation can be invoiced, has the service
// invoice it, records the invoice on the quotation and opens its PDF. The editor closes only
// after an invoice was made. Each step is chosen by decideInvoice from what is known so far.
InvoiceOutcome invoiceQuotation(Cotizacion& quotation, const EditorContents& contents, int64_t now,
                                const CounterDesk& desk);

enum class InvoiceCheck { Invoiced, NotInvoiced, MayStillBeRunning, Unknown };
// Asks the service whether the quotation carries an invoice after a request whose answer was
// lost. Invoiced: what the service invoiced is recorded and its PDF opened, as if the answer had
// arrived. MayStillBeRunning: not invoiced yet, but the lost request may still be under way at
// the service, until its own time bound has passed. NotInvoiced: none shown after that bound;
// an invoice may exist all the same, so the doubt stays until the person chooses to invoice
// again. Unknown (no usable answer again): the quotation stays in doubt.
InvoiceCheck checkForLostInvoice(Cotizacion& quotation, const CounterDesk& desk);
