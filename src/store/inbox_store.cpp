/*
 * Keeps a queue of notifications in the entrada table of the inbox database, with two atomic
 * counters beside it that can be read without a query. A new row raises both counters, a delete
 * lowers only pending, and a recount sets pending from the table again. Reading goes by lowest id
 * and removes nothing, so the same row comes back until it is deleted.
 */
#include "store/inbox_store.h"

#include "core/activity_log.h"
#include "store/database.h"

#include <atomic>

namespace {
std::atomic<int64_t> pending{0};
std::atomic<uint64_t> received{0};

// Call it right after a DELETE on this thread's inbox connection, because sqlite3_changes reports
// the latest completed write there. If pending is 2 and 3 rows went, the count would be -1 and is
// set to 0.
void forgetDeleted() {
    pending -= sqlite3_changes(inboxDb());
    if (pending < 0)
        pending = 0;
}
} // namespace

bool insertNotificacion(int32_t id, int32_t fecha, const std::string& notificacion,
                        int32_t datalong, const std::string& datastring) {
    // With OR IGNORE a row that collides with a stored one still ends in SQLITE_DONE, but with
    // zero changes. The caller then gets true while the counters stay as they were.
    Statement statement(inboxDb(), "INSERT OR IGNORE INTO entrada "
                                   "(id,fecha,notificacion,datalong,datastring) "
                                   "VALUES (?,?,?,?,?);");
    if (!statement.ok()) {
        logMessage("ERROR: Fallo de esccritura en DBN\n");
        return false;
    }
    statement.bind(1, id);
    statement.bind(2, fecha);
    statement.bind(3, notificacion);
    statement.bind(4, datalong);
    statement.bind(5, datastring);
    if (statement.step() != SQLITE_DONE) {
        logMessage("ERROR: Fallo de esccritura en DBN\n");
        return false;
    }
    if (sqlite3_changes(inboxDb()) > 0) { // not one already there
        ++pending;
        ++received;
    }
    return true;
}

Notificacion readOldestNotificacion(const std::function<bool(int64_t id)>& skip) {
    std::vector<Notificacion> oldest = readOldestNotificaciones(1, skip);
    return oldest.empty() ? Notificacion{} : std::move(oldest.front());
}

std::vector<Notificacion> readOldestNotificaciones(size_t most,
                                                   const std::function<bool(int64_t id)>& skip) {
    std::vector<Notificacion> rows;
    Statement statement(inboxDb(), "SELECT id,fecha,notificacion,datalong,datastring FROM "
                                   "entrada ORDER BY id");
    bool anyRow = false;
    while (rows.size() < most && statement.ok() && statement.step() == SQLITE_ROW) {
        // Set before skip is asked, so an inbox whose rows are all passed over keeps its pending
        // count.
        anyRow = true;
        // Rows passed over do not count towards most: with ids 1, 2 and 3, most 2 and a skip that
        // takes 1, the result is 2 and 3.
        if (skip && skip(statement.columnInt64(0)))
            continue;
        Notificacion n;
        n.id = statement.columnInt64(0);
        n.fecha = statement.columnInt(1);
        n.notificacion = statement.columnText(2);
        n.datalong = statement.columnInt(3);
        n.datastring = statement.columnText(4);
        rows.push_back(std::move(n));
    }
    if (statement.ok() && !anyRow)
        pending = 0; // whatever was written around the count, the inbox is empty
    return rows;
}

bool deleteNotificacion(int32_t id) {
    if (!execStatementInt(inboxDb(), "DELETE FROM entrada WHERE id=?", id))
        return false;
    // An id that is not in the table also gets here and gives true, since its DELETE completes
    // with zero changes.
    forgetDeleted();
    return true;
}

void deleteNotificacionesByName(const std::string& notificacion) {
    Statement statement(inboxDb(), "DELETE FROM entrada WHERE notificacion=?");
    if (!statement.ok()) {
        logMessage("ERROR DB 1\n");
        return;
    }
    if (statement.bind(1, notificacion) != SQLITE_OK) {
        logMessage("ERROR DB 2\n");
        return;
    }
    if (statement.step() != SQLITE_DONE)
        logMessage("ERROR: DB 3\n");
    else
        forgetDeleted();
}

int64_t pendingNotificaciones() {
    return pending;
}

uint64_t notificacionesRecibidas() {
    return received;
}

void recountNotificaciones() {
    Statement count(inboxDb(), "SELECT count(*) FROM entrada");
    // A count that cannot be read leaves 0, not the earlier figure. received is not touched, as it
    // covers the whole run.
    pending = count.ok() && count.step() == SQLITE_ROW ? count.columnInt64(0) : 0;
}
