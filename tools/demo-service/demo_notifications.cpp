// The notifications the service keeps for the client to poll, and the log of those it was told
// were handled.
#include "demo_store.h"

#include "store/database.h"

#include <ctime>

// Reading removes nothing: a notification comes back at each poll until deleteNotification moves
// it out.
Json::Value DemoStore::pendingNotifications() {
    std::lock_guard lock(mutex_);
    Json::Value list(Json::arrayValue);
    Statement rows(db_, "SELECT id, notificacion, datalong, fecha FROM notifications ORDER BY id");
    while (rows.step() == SQLITE_ROW) {
        Json::Value n(Json::objectValue);
        n["id"] = rows.columnInt(0);
        n["notificacion"] = rows.columnText(1);
        n["datalong"] = static_cast<Json::Int64>(rows.columnInt64(2));
        n["fecha"] = static_cast<Json::Int64>(rows.columnInt64(3));
        list.append(n);
    }
    return list;
}

int64_t DemoStore::queueNotification(const std::string& name, int64_t datalong) {
    std::lock_guard lock(mutex_);
    return queueNotificationLocked(name, datalong);
}

// The caller must hold mutex_, which keeps the sequence number, the insert and the reading of the
// rowid together. sqlite3_last_insert_rowid gives the latest insert on the connection, so another
// insert in between would change the result.
int64_t DemoStore::queueNotificationLocked(const std::string& name, int64_t datalong) {
    Statement insert(
        db_, "INSERT INTO notifications (notificacion, datalong, fecha, seq) VALUES (?,?,?,?)");
    insert.bind(1, name);
    insert.bindInt64(2, datalong);
    insert.bindInt64(3, std::time(nullptr));
    insert.bindInt64(4, nextSequence());
    insert.step();
    return sqlite3_last_insert_rowid(db_);
}

void DemoStore::deleteNotification(int64_t id) {
    std::lock_guard lock(mutex_);
    Statement pending(db_, "SELECT 1 FROM notifications WHERE id=?");
    pending.bindInt64(1, id);
    if (pending.step() != SQLITE_ROW)
        return; // unknown, or acknowledged before: the first acknowledgement stands
    // The copy must come before the delete, since it reads the row from notifications. It keeps
    // the seq given at queueing and takes ackseq from the same nextSequence(), so both numbers
    // come from one source.
    Statement keep(db_, "INSERT INTO acknowledged (id, notificacion, datalong, seq, ackseq) "
                        "SELECT id, notificacion, datalong, seq, ? FROM notifications WHERE id=?");
    keep.bindInt64(1, nextSequence());
    keep.bindInt64(2, id);
    keep.step();
    Statement remove(db_, "DELETE FROM notifications WHERE id=?");
    remove.bindInt64(1, id);
    remove.step();
}
