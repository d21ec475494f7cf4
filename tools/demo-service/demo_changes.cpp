// Changes made through the control interface, each announced by its notification.
#include "demo_sql.h"
#include "demo_store.h"

#include "store/database.h"

#include <vector>

namespace {

// The item's "cambio": the sequence number of its last change, prices included.
void markChanged(sqlite3* db, int64_t id, int64_t sequence) {
    // The number comes from the caller, which draws it with nextSequence while it holds mutex_.
    Statement update(db, "UPDATE items SET cambio=? WHERE id=?");
    update.bindInt64(1, sequence);
    update.bindInt64(2, id);
    update.step();
}

} // namespace

// An absent optional leaves its column as it is. Even with none given, an existing item gets a new
// sequence number and a notification; an unknown id returns false and changes nothing.
bool DemoStore::changeItem(int64_t id, const std::optional<std::string>& titulo,
                           const std::optional<int64_t>& stock,
                           const std::optional<int64_t>& listId,
                           const std::optional<double>& precio) {
    // itemExists takes mutex_ itself, so it is called before the block below locks it.
    if (!itemExists(id))
        return false;
    {
        std::lock_guard lock(mutex_);
        if (titulo) {
            Statement update(db_, "UPDATE items SET titulo=?, buscables=? WHERE id=?");
            update.bind(1, *titulo);
            update.bind(2, demoSearchText(*titulo));
            update.bindInt64(3, id);
            update.step();
        }
        if (stock) {
            Statement update(db_, "UPDATE items SET stock=? WHERE id=?");
            update.bindInt64(1, *stock);
            update.bindInt64(2, id);
            update.step();
        }
        if (precio) {
            // The primary key (iditem, idlist) makes this replace the price the item has in that
            // list, or add one where it has none.
            Statement update(db_, "INSERT OR REPLACE INTO prices VALUES (?,?,?)");
            update.bindInt64(1, id);
            // listId counts only together with precio; a price without a list goes to list 1.
            update.bindInt64(2, listId.value_or(1));
            update.bind(3, *precio);
            update.step();
        }
        // One number covers all the fields changed in this call.
        markChanged(db_, id, nextSequence());
        queueNotificationLocked("updateItem", id);
    }
    return true;
}

// Takes up to count existing items from firstId upwards and returns how many it changed. Gaps do
// not use up the count: with ids 5, 6 and 8, a start at 5 and a count of 3 changes all three.
int64_t DemoStore::changeItems(int64_t firstId, int64_t count) {
    std::lock_guard lock(mutex_);
    // Declared after the lock, so it is destroyed first and ends while mutex_ is still held.
    DemoTransaction transaction(db_);
    std::vector<int64_t> changed;
    {
        // The ids are collected first and the query ends with its block, so no read of items is
        // open while the loop updates that table.
        Statement ids(db_, "SELECT id FROM items WHERE id>=? ORDER BY id LIMIT ?");
        ids.bindInt64(1, firstId);
        ids.bindInt64(2, count);
        while (ids.step() == SQLITE_ROW)
            changed.push_back(ids.columnInt64(0));
    }
    for (const int64_t id : changed) {
        Statement stock(db_, "UPDATE items SET stock=stock+1 WHERE id=?");
        stock.bindInt64(1, id);
        stock.step();
        // The extra 0.01 moves small prices too: 0.10 becomes 0.113, rounded to 0.11, where 3%
        // alone would round back to 0.10. A price of 10.00 becomes 10.31.
        Statement prices(db_, "UPDATE prices SET precio=round(precio*1.03+0.01,2) WHERE iditem=?");
        prices.bindInt64(1, id);
        prices.step();
        // Each item draws its own sequence number, unlike in changeListPrices.
        markChanged(db_, id, nextSequence());
        queueNotificationLocked("updateItem", id);
    }
    return static_cast<int64_t>(changed.size());
}

// Returns false for an unknown list before anything is changed or a number is drawn.
bool DemoStore::changeListPrices(int64_t listId, double percent) {
    {
        std::lock_guard lock(mutex_);
        Statement exists(db_, "SELECT 1 FROM lists WHERE id=?");
        exists.bindInt64(1, listId);
        if (exists.step() != SQLITE_ROW)
            return false;
        // percent is signed: 10 turns 50.00 into 55.00, and -10 turns it into 45.00.
        Statement prices(db_,
                         "UPDATE prices SET precio=round(precio*(1+?/100.0),2) WHERE idlist=?");
        prices.bind(1, percent);
        prices.bindInt64(2, listId);
        prices.step();
        // Prices count as part of an item's last change, so the items priced in this list are
        // marked, all with one shared number. The single notification carries the list id, not the
        // item ids.
        Statement changed(db_, "UPDATE items SET cambio=? WHERE id IN (SELECT iditem FROM "
                               "prices WHERE idlist=?)");
        changed.bindInt64(1, nextSequence());
        changed.bindInt64(2, listId);
        changed.step();
        queueNotificationLocked("updateTarifas", listId);
    }
    return true;
}

// Creates the client if the id is new, then writes only the fields given, so an unknown id is no
// failure here.
bool DemoStore::changeClient(int64_t id, const std::optional<std::string>& nombre,
                             const std::optional<std::string>& direccion) {
    {
        std::lock_guard lock(mutex_);
        // OR IGNORE leaves an existing client untouched, so the updates below find a row in both
        // cases.
        Statement insert(db_, "INSERT OR IGNORE INTO clients (id, tiporesponsable, tipodoc, "
                              "numdoc, nombre, direccion, fecha, alias, dataextra) VALUES "
                              "(?, '5', '96', '', '', '', 0, '', '')");
        insert.bindInt64(1, id);
        insert.step();
        if (nombre) {
            Statement update(db_, "UPDATE clients SET nombre=? WHERE id=?");
            update.bind(1, *nombre);
            update.bindInt64(2, id);
            update.step();
        }
        if (direccion) {
            Statement update(db_, "UPDATE clients SET direccion=? WHERE id=?");
            update.bind(1, *direccion);
            update.bindInt64(2, id);
            update.step();
        }
    }
    // Runs after the block has released mutex_, where the other changes call
    // queueNotificationLocked with the lock held.
    queueNotification("updateCliente", id);
    return true;
}

bool DemoStore::deleteItem(int64_t id) {
    std::lock_guard lock(mutex_);
    DemoTransaction transaction(db_);
    Statement remove(db_, "DELETE FROM items WHERE id=?");
    remove.bindInt64(1, id);
    remove.step();
    // sqlite3_changes reports on the latest write, so it is read before the next statement runs.
    // Zero means there was no such item, and the method leaves without a deletion record or a
    // notification.
    if (sqlite3_changes(db_) == 0)
        return false;
    Statement prices(db_, "DELETE FROM prices WHERE iditem=?");
    prices.bindInt64(1, id);
    prices.step();
    // The record outlives the item: addItems reads it so as not to give the id again, and the dump
    // lists it by its sequence number.
    Statement keep(db_, "INSERT INTO deleted_items VALUES (?,?)");
    keep.bindInt64(1, id);
    keep.bindInt64(2, nextSequence());
    keep.step();
    queueNotificationLocked("delItem", id);
    return true;
}
