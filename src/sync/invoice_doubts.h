#pragma once

#include "sync/entity_refresh.h"

#include <cstdint>

// Quotations whose "facturar" got no usable answer are asked about in the background, not only
// when opened: at start and whenever the service answers again after failing.
void queueInvoiceChecks();

// Whether the last invoice request of quotation id may still be under way at the service at
// `now` (seconds since 1970). A bound further off than any request's counts as over: the clock
// was set back since, and waiting for it would hold the doubt's question for hours.
bool invoiceRequestMayStillRun(int32_t id, int64_t now);

// Asks the service for the quotation. When it shows the invoice, what it invoiced is stored, the
// doubt goes and the list row shows the number. None shown while the lost request may still be
// under way: no answer yet, asked again after a pause. None shown after that: the doubt stays
// for the person to settle at the next "Facturar".
FetchResult checkInvoiceInDoubt(int32_t id);
