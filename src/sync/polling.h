#pragma once

#include <cstdint>
#include <json/value.h>

// Idle seconds between polls; the worker's, changed by the service's "setEspera".
extern int32_t waitSeconds;

// Fetches the pending notifications into the inbox, acknowledges each stored one and obeys
// the control messages. Queues the connection state for the status line. False when the
// service could not be reached.
bool pollNotifications();
// The part of the poll that reads the answer: stores and acknowledges each notification,
// obeys each control message.
void storeNotifications(const Json::Value& answer);
