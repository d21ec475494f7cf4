// The catalogue as the service answers for it: items, their pictures and prices, price lists.
#include "demo_store.h"
#include "json_text.h"

#include "store/database.h"

// Reads the columns by position, so the query behind the row must yield id, codigo, titulo, stock,
// iva, detalle, buscables and barcode in that order. itemWithPrices gets there with SELECT *,
// which follows the column order of CREATE TABLE in generate; the picture and cambio columns
// behind them are ignored. Inserting a table column before barcode would shift the values under
// the wrong keys.
Json::Value DemoStore::itemJson(sqlite3_stmt* row) {
    Json::Value item(Json::objectValue);
    item["id"] = sqlite3_column_int(row, 0);
    item["codigo"] = columnString(row, 1);
    item["titulo"] = columnString(row, 2);
    item["stock"] = sqlite3_column_int(row, 3);
    item["iva"] = sqlite3_column_double(row, 4);
    item["detalle"] = columnString(row, 5);
    item["buscables"] = columnString(row, 6);
    item["barcode"] = columnString(row, 7);
    return item;
}

std::string DemoStore::itemsJson() {
    std::string out = "[";
    // Each call writes a page of up to 10000 items and returns the last id written, which the next
    // call starts after. With 25000 items that is three pages and a fourth, empty call whose 0
    // ends the loop. The mutex is taken page by page, so other calls can run in between.
    for (int64_t last = 0; (last = appendItemsJson(last, 10000, out)) != 0;) {
    }
    return out + "]";
}

// Pages by id instead of by offset: the caller passes back the returned id, and 0 means that no
// row was left. This needs ids above 0, as 0 also stands for the start.
int64_t DemoStore::appendItemsJson(int64_t afterId, int limit, std::string& out) {
    std::lock_guard lock(mutex_);
    Statement rows(db_, "SELECT id, codigo, titulo, stock, iva, detalle, buscables, barcode FROM "
                        "items WHERE id > ? ORDER BY id LIMIT ?");
    rows.bindInt64(1, afterId);
    rows.bindInt64(2, limit);
    int64_t last = 0;
    while (rows.step() == SQLITE_ROW) {
        // Only the first row of the first page goes without a comma. After afterId 0, item 1 opens
        // with "{" and item 2 with ",{"; a page that starts after 10000 opens with ",{" at once,
        // since it continues the text already in out.
        out += afterId == 0 && last == 0 ? "{" : ",{";
        last = rows.columnInt64(0);
        appendJsonKey(out, "id");
        appendJsonNumber(out, static_cast<long long>(last));
        // The first element spells out std::pair so that the type of the whole braced list can be
        // deduced; the numbers are positions in the SELECT above.
        for (const auto& [key, column] : {std::pair{"codigo", 1}, {"titulo", 2}}) {
            out += ',';
            appendJsonKey(out, key);
            appendJsonString(out, rows.columnText(column));
        }
        out += ',';
        appendJsonKey(out, "stock");
        appendJsonNumber(out, static_cast<long long>(rows.columnInt64(3)));
        out += ',';
        appendJsonKey(out, "iva");
        appendJsonNumber(out, rows.columnDouble(4));
        for (const auto& [key, column] :
             {std::pair{"detalle", 5}, {"buscables", 6}, {"barcode", 7}}) {
            out += ',';
            appendJsonKey(out, key);
            appendJsonString(out, rows.columnText(column));
        }
        out += '}';
    }
    return last;
}

// Item and prices are read under one lock, so no change made under it can fall between the two
// queries.
Json::Value DemoStore::itemWithPrices(int64_t id) {
    std::lock_guard lock(mutex_);
    Json::Value answer(Json::objectValue);
    Statement row(db_, "SELECT * FROM items WHERE id=?");
    row.bindInt64(1, id);
    // null for an item it does not have (deleted, or never was)
    answer["item"] = row.step() == SQLITE_ROW ? itemJson(row.get()) : Json::Value();
    // Created as an array, so an item without prices answers [] and not null.
    Json::Value prices(Json::arrayValue);
    Statement price(db_, "SELECT idlist, precio FROM prices WHERE iditem=? ORDER BY idlist");
    price.bindInt64(1, id);
    while (price.step() == SQLITE_ROW) {
        Json::Value p(Json::objectValue);
        p["idtc"] = price.columnInt(0);
        p["precio"] = price.columnDouble(1);
        prices.append(p);
    }
    answer["precios"] = prices;
    return answer;
}

// False both for an unknown item and for one whose picture column is 0, as generate sets it for
// ids divisible by 50.
bool DemoStore::itemHasPicture(int64_t id) {
    std::lock_guard lock(mutex_);
    Statement row(db_, "SELECT picture FROM items WHERE id=?");
    row.bindInt64(1, id);
    return row.step() == SQLITE_ROW && row.columnInt(0) != 0;
}

// Takes mutex_ itself, so callers such as changeItem use it before they take the lock.
bool DemoStore::itemExists(int64_t id) {
    std::lock_guard lock(mutex_);
    Statement row(db_, "SELECT 1 FROM items WHERE id=?");
    row.bindInt64(1, id);
    return row.step() == SQLITE_ROW;
}

Json::Value DemoStore::priceLists() {
    std::lock_guard lock(mutex_);
    Json::Value lists(Json::arrayValue);
    Statement rows(db_, "SELECT id, nombre FROM lists ORDER BY id");
    while (rows.step() == SQLITE_ROW) {
        Json::Value l(Json::objectValue);
        l["id"] = rows.columnInt(0);
        l["nombre"] = rows.columnText(1);
        lists.append(l);
    }
    return lists;
}

// Pages like itemsJson, here over the item ids of one list; a list without prices, or an unknown
// one, gives [].
std::string DemoStore::listPricesJson(int64_t listId) {
    std::string out = "[";
    for (int64_t last = 0; (last = appendListPricesJson(listId, last, 10000, out)) != 0;) {
    }
    return out + "]";
}

// iditem is unique within a list because the primary key of prices is (iditem, idlist), so
// continuing after the last iditem neither repeats nor skips a row.
int64_t DemoStore::appendListPricesJson(int64_t listId, int64_t afterItemId, int limit,
                                        std::string& out) {
    std::lock_guard lock(mutex_);
    Statement rows(db_, "SELECT iditem, precio FROM prices WHERE idlist=? AND iditem > ? ORDER BY "
                        "iditem LIMIT ?");
    rows.bindInt64(1, listId);
    rows.bindInt64(2, afterItemId);
    rows.bindInt64(3, limit);
    int64_t last = 0;
    while (rows.step() == SQLITE_ROW) {
        // The same comma rule as in appendItemsJson.
        out += afterItemId == 0 && last == 0 ? "{" : ",{";
        last = rows.columnInt64(0);
        appendJsonKey(out, "id");
        appendJsonNumber(out, static_cast<long long>(last));
        out += ',';
        appendJsonKey(out, "precio");
        appendJsonNumber(out, rows.columnDouble(1));
        out += '}';
    }
    return last;
}
