#pragma once

#include "records/records.h"

#include <cstdint>
#include <optional>
#include <string>

// New quotations whose "sendNewCotizacion" got no usable answer: the service may hold them
// already, under an id this machine never heard. Each keeps what identified the record sent
// (its save time, title, client and lines), so that the service's copy can be recognised.
struct SentRecord {
    int64_t fecha = 0;
    std::string titulo, nombre, numdoc, lines;
};

void markSaveInDoubt(const Cotizacion& sent);
void clearSaveInDoubt(int32_t localId);
// What was sent under localId, when that send is in doubt.
std::optional<SentRecord> sentInDoubt(int32_t localId);
bool saveInDoubt(int32_t localId);

// Whether a quotation of the service is the one sent. A quotation of the service's list comes
// without lines: its header decides.
bool isServiceCopyOf(const Cotizacion& service, const SentRecord& sent);
// The stored quotation of the service that is the one sent, or 0.
int32_t storedServiceCopy(const SentRecord& sent);
// The local copy in doubt that this quotation of the service is, or 0. Only a copy still as
// it was sent: one changed here since then is left to its next save, which sends the change.
int32_t localCopyInDoubtFor(const Cotizacion& service);
// Tells the log that a local copy turned out to be on the service.
void logFoundOnService(int32_t localId, int32_t id);
