#pragma once

#include "counter/counter_desk.h"
#include "counter/editor_contents.h"
#include "records/records.h"

#include <cstdint>

// "Guardar": gives a new quotation its identity, takes the header and the lines from the
// editor (every line priced from the list chosen now), sends it to the service, stores it
// whatever the send's outcome and refreshes its row in the quotation list. now is in seconds
// since 1970. A quotation that another counter changed since the editor opened it is saved
// over only when the person says so; an invoiced one never is, and the person may save the
// editor's work as a new quotation instead. False when nothing was stored.
bool saveQuotation(Cotizacion& quotation, const EditorContents& contents, int64_t now,
                   const CounterDesk& desk);
