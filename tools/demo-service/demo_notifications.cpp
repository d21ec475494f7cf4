// The notifications the service keeps for the client to poll.
#include "demo_store.h"

#include "store/database.h"

#include <ctime>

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
    Statement insert(db_,
                     "INSERT INTO notifications (notificacion, datalong, fecha) VALUES (?,?,?)");
    insert.bind(1, name);
    insert.bindInt64(2, datalong);
    insert.bindInt64(3, std::time(nullptr));
    insert.step();
    return sqlite3_last_insert_rowid(db_);
}

void DemoStore::deleteNotification(int64_t id) {
    std::lock_guard lock(mutex_);
    Statement remove(db_, "DELETE FROM notifications WHERE id=?");
    remove.bindInt64(1, id);
    remove.step();
}
