#pragma once

#include "counter_day/day_records.h"

#include <vector>

// The checks run when the day ends and both sides have gone quiet. Each gives its verdict with
// the evidence a replay starts from.

// Every sale confirmed here (an editor closed by "Guardar", an invoice whose PDF opened) is at
// the service exactly once with what was last saved, or still here unsent; none went twice.
Verdict checkSales(const ServiceDump& service, const CounterState& counter, const Journal& journal,
                   const DayRecord& record);
// No quotation has two invoices or changed after its invoice; the counter's copies say what
// the service holds.
Verdict checkInvoices(const ServiceDump& service, const CounterState& counter);
// The local catalogue and price lists equal the service's, item by item.
Verdict checkCatalogue(const ServiceDump& service, const CounterState& counter);
// Nothing waits at the service or in the inbox.
Verdict checkInboxDrained(const ServiceDump& service, const CounterState& counter);
// Every item change acknowledged to the service, the item not changed since it was announced,
// is stored here: run at any moment the counter is down.
Verdict checkAcknowledgedStored(const ServiceDump& service, const CounterState& counter);
// Both databases pass integrity_check.
Verdict checkIntegrity(const CounterState& counter);
// The log holds the day in order: no stamp earlier than the one before (beyond the second
// lines of two threads may cross), and every start marked at the start of a line.
Verdict checkLog(const CounterState& counter, const std::vector<int64_t>& startsMs);
// When each life that got as far as its window's list started (ms since the epoch), from the
// journal: a life killed earlier in its start-up wrote nothing to the log, and leaves no gap.
std::vector<int64_t> startsOf(const Journal& journal);
// The window answered within 100 ms outside start-up; resident memory at each simulated hour
// no higher than the first hour's by more than a margin.
Verdict checkResponsiveness(const Journal& journal, const DayRecord& record);

std::vector<Verdict> checkDay(const ServiceDump& service, const CounterState& counter,
                              const Journal& journal, const DayRecord& record);

// The lines of a quotation as the checks compare them: one entry an item, by item.
QuotationLines normalLines(QuotationLines lines);
std::string linesText(const QuotationLines& lines);
