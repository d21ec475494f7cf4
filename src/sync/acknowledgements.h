#pragma once

#include <cstdint>
#include <optional>
#include <string>

// With several transfers in flight, an item change is acknowledged to the service once it is
// stored, not as it reaches the inbox: the link's time goes to fetching the changes first, and
// the acknowledgements follow in the places the fetches leave free. Until then the service
// sends the notification again with every poll; the poll passes over the ones already waiting
// here. The worker's alone. A process that ends before acknowledging gets them again and fetches
// their items once more, as when an acknowledgement is lost.

// True for the notifications whose acknowledgement waits for their change to be stored.
bool acknowledgedOnceStored(const std::string& notificacion);

// A notification just stored in the inbox, acknowledged once its change is stored.
void awaitAcknowledgement(int32_t id);
// Already in the inbox, or its change stored and its acknowledgement not sent yet.
bool awaitsAcknowledgement(int32_t id);
// Its change is stored and its row gone: the acknowledgement may go.
void acknowledgementDue(int32_t id);
// The next acknowledgement that may go, taken off the list; its request.
std::optional<std::string> takeDueAcknowledgement();
// Sends the acknowledgements that may go, several at once, starting none after `seconds`; how
// many it sent.
size_t sendDueAcknowledgements(int inFlight, double seconds);
// Forgets every one, as a new process starts.
void forgetAcknowledgements();
