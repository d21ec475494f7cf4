#pragma once

#include "records/records.h"

#include <functional>
#include <string>
#include <vector>

// The inbox of notifications; worker thread only. Returns whether the row is now stored
// (inserted, or already there).
bool insertNotificacion(int32_t id, int32_t fecha, const std::string& notificacion,
                        int32_t datalong, const std::string& datastring);
// The row with the lowest id that skip does not pass over; id 0 when there is none.
Notificacion readOldestNotificacion(const std::function<bool(int64_t id)>& skip = {});
// The first `most` rows in id order that skip does not pass over.
std::vector<Notificacion>
readOldestNotificaciones(size_t most, const std::function<bool(int64_t id)>& skip = {});
bool deleteNotificacion(int32_t id);
void deleteNotificacionesByName(const std::string& notificacion);

// Rows in the inbox, and rows ever stored in it since the start, for any thread: counted as
// they are written, so that the window can show how far a burst is without reading the file.
int64_t pendingNotificaciones();
uint64_t notificacionesRecibidas();
// Counts the rows again (when the inbox is opened).
void recountNotificaciones();
