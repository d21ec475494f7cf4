#pragma once

#include <cstddef>
#include <cstdint>
#include <json/value.h>

// Idle seconds between polls; the worker's, changed by the service's "setEspera".
extern int32_t waitSeconds;

// Fetches the pending notifications into the inbox, acknowledges each stored one and obeys
// the control messages. Queues the connection state for the status line. False when the
// service could not be reached, or its answer could not be written to the disk.
bool pollNotifications();
// The part of the poll that reads one element of the answer: stores a notification
// (`remaining` of the answer's elements are left, this one included), or obeys a control
// message. Gives the id of the notification to acknowledge now that it is stored, 0 for none,
// and -1 when the inbox would not store it (it is not acknowledged).
int32_t storeNotification(const Json::Value& element, size_t remaining);
