#pragma once

#include "records/records.h"

#include <cstdint>
#include <optional>
#include <string>

// What a person edits of a quotation, in a form that can be kept and compared: the header as
// another counter's save would change it, and the lines' items and quantities. The service's
// totals are left out (its echo of a save brings them).
struct WorkPrint {
    std::string header;
    std::string lines;
    bool whole = true; // false: a copy known only from the service's list, without its lines

    bool operator==(const WorkPrint&) const = default;
};

WorkPrint workPrint(const Cotizacion& quotation);
// The same work; where either side comes without its lines, by the header alone.
bool sameWork(const WorkPrint& a, const WorkPrint& b);

// A change to a quotation of the service that the service did not take when it was saved: the
// work waits here under a local id (listed "Sin enviar") and goes out with its next save. base
// is the service's copy it was saved over, to tell whether another counter changed it since.
struct UnsentChange {
    int32_t localId = 0;
    int32_t id = 0;
    WorkPrint base;

    bool operator==(const UnsentChange&) const = default;
};

// Stores the work under change.localId together with the change: both or neither. False when
// nothing was written.
bool saveUnsentChange(const Cotizacion& work, const UnsentChange& change);
std::optional<UnsentChange> unsentChangeOf(int32_t localId);
void clearUnsentChange(int32_t localId);
// The service's quotation a save of id goes to: id itself when it is the service's, else the one
// the local quotation turned out to be or is an unsent change of (0: none).
int32_t serviceIdFor(int32_t id);
// The local quotation whose unsent change this copy of the service (with its lines) already
// holds, or 0: a send whose answer was lost had arrived.
int32_t unsentChangeArrivedIn(const Cotizacion& service);
