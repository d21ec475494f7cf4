#pragma once

#include "counter/counter_desk.h"
#include "counter/editor_contents.h"
#include "records/records.h"

#include <cstdint>

// "Presupuestar": saves, fetches the budget PDF anew and opens it (or the earlier one when the
// fetch fails). The editor stays open.
void openBudgetDocument(Cotizacion& quotation, const EditorContents& contents, int64_t now,
                        const CounterDesk& desk);
