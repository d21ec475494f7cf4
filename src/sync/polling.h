#pragma once

#include <cstdint>

// Idle seconds between polls; the worker's, changed by the service's "setEspera".
extern int32_t waitSeconds;

// Fetches the pending notifications into the inbox, acknowledges each stored one and obeys
// the control messages. Queues the connection state for the status line. False when the
// service could not be reached.
bool pollNotifications();
