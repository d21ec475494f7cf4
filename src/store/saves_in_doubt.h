#pragma once

#include "records/records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// New quotations whose "sendNewCotizacion" got no usable answer: the service may hold them
// already, under an id this machine never heard. Each keeps what identified the record sent
// (its save time, title, client and lines), so that the service's copy can be recognised.
struct SentRecord {
    int64_t fecha = 0;
    std::string titulo, nombre, numdoc, lines;
};

// False when the record could not be written: then nothing may be sent.
bool markSaveInDoubt(const Cotizacion& sent);
void clearSaveInDoubt(int32_t localId);
// What was sent under localId, when that send is in doubt.
std::optional<SentRecord> sentInDoubt(int32_t localId);

// Whether a quotation of the service, read with its lines, is the one sent. Header alone is
// never enough: two walk-in quotations saved in the same second share it.
bool isServiceCopyOf(const Cotizacion& service, const SentRecord& sent);
// Whether an entry of the service's list, which comes without lines, may be the one sent: its
// header matches, and so do its counts of lines and units when it carries them. Only its lines
// can confirm it.
bool mayBeServiceCopyOf(const Cotizacion& entry, const SentRecord& sent);
// Whether a list entry may be the copy of any send in doubt.
bool mayBeCopyOfASendInDoubt(const Cotizacion& entry);

// The stored quotations of the service, read with their lines, that are the one sent; in id
// order.
std::vector<int32_t> storedServiceCopies(const SentRecord& sent);
// The local ids whose send in doubt this quotation of the service (with its lines) is; in id
// order.
std::vector<int32_t> sendsInDoubtMatching(const Cotizacion& service);
// Whether the service's quotation id is the copy of a local quotation other than localId.
bool isTakenByAnother(int32_t id, int32_t localId);
// Local ids in the order they were given: the first save of a second has the highest.
void inSaveOrder(std::vector<int32_t>& localIds);
// Whether the service's copies and the stored local copies of the sends are all the same in
// everything that is sent (the sends never stored are left out): any pairing stores the same.
bool alikeInWhatIsSent(const std::vector<Cotizacion>& copies, const std::vector<int32_t>& sends);
// The local copy in doubt that this quotation of the service (with its lines) is, or 0. Only a
// copy still as it was sent: one changed here since then is left to its next save, which sends
// the change. Where more than one send or stored quotation matches, they are paired one to one
// when all are alike in everything sent; otherwise none is taken (told in the log): taking the
// wrong one would delete a sale or save over another customer's quotation.
int32_t localCopyInDoubtFor(const Cotizacion& service);
// Tells the log that a local copy turned out to be on the service.
void logFoundOnService(int32_t localId, int32_t id);
// Tells the log that a local copy's send matches more than one quotation.
void logAmbiguousCopy(const std::string& what, const std::vector<int32_t>& ids);
