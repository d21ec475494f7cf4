#pragma once

#include "records/records.h"

#include <cstdint>

// New quotations whose "sendNewCotizacion" got no usable answer: the service may hold them
// already, under an id this machine never heard. Each keeps what identified the record sent
// (its save time, title, client and lines), so that the service's copy can be recognised.
void markSaveInDoubt(const Cotizacion& sent);
void clearSaveInDoubt(int32_t localId);
bool saveInDoubt(int32_t localId);

// Whether a quotation of the service is the one sent under localId. A quotation of the
// service's list comes without lines: its header decides.
bool isServiceCopyOf(const Cotizacion& service, int32_t localId);
// The stored quotation of the service that is the one sent under localId, or 0.
int32_t storedServiceCopy(int32_t localId);
// The local copy in doubt that this quotation of the service is, or 0. Only a copy still as
// it was sent: one changed here since then is left to its next save, which sends the change.
int32_t localCopyInDoubtFor(const Cotizacion& service);
