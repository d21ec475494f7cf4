// Everything the demo holds, in one JSON object for the checkers of a whole simulated day:
// written straight as text, so that a catalogue of 100,000 items takes a moment.
#include "demo_store.h"
#include "json_text.h"

#include "store/database.h"
#include "store/json_read.h"

namespace {

// Writes its comma first, so it can't start an object: the first member, id, is written directly
// with appendJsonKey.
void appendMember(std::string& out, const char* key, long long value) {
    out += ',';
    appendJsonKey(out, key);
    appendJsonNumber(out, value);
}

void appendMember(std::string& out, const char* key, const std::string& value) {
    out += ',';
    appendJsonKey(out, key);
    appendJsonString(out, value);
}

// "items":[{"id":..,"titulo":..,"codigo":..,"barcode":..,"stock":..,"cambio":..,
// "precios":{"1":..}}...]
void appendItems(sqlite3* db, std::string& out) {
    out += "\"items\":[";
    // The LEFT JOIN gives one row for each price and a single row with null price columns for an
    // item that has none. The order by id keeps the rows of an item together, which the grouping
    // below depends on.
    Statement rows(db, "SELECT i.id, i.titulo, i.codigo, i.barcode, i.stock, i.cambio, p.idlist, "
                       "p.precio FROM items i LEFT JOIN prices p ON p.iditem=i.id ORDER BY i.id, "
                       "p.idlist");
    // The id of the item whose object is still open, or 0 before the first one.
    int64_t current = 0;
    bool anyPrice = false;
    while (rows.step() == SQLITE_ROW) {
        const int64_t id = rows.columnInt64(0);
        // A new id closes the object before it and opens the next. For rows (item 1, list 1),
        // (item 1, list 2), (item 2, list 1), the first opens item 1, the second only adds a
        // price, and the third closes item 1 and opens item 2.
        if (id != current || current == 0) {
            if (current != 0)
                out += "}},";
            current = id;
            // Reset for each item, so that its first price is written without a comma.
            anyPrice = false;
            out += '{';
            appendJsonKey(out, "id");
            appendJsonNumber(out, static_cast<long long>(id));
            appendMember(out, "titulo", rows.columnText(1));
            appendMember(out, "codigo", rows.columnText(2));
            appendMember(out, "barcode", rows.columnText(3));
            appendMember(out, "stock", static_cast<long long>(rows.columnInt64(4)));
            appendMember(out, "cambio", static_cast<long long>(rows.columnInt64(5)));
            out += ",\"precios\":{";
        }
        // Tested before the value is read: SQLite converts a null to 0 when asked for an integer,
        // which would look like a price in a list 0.
        if (sqlite3_column_type(rows.get(), 6) == SQLITE_NULL)
            continue; // an item without prices
        if (anyPrice)
            out += ',';
        anyPrice = true;
        // The list id becomes text because a JSON key must be a string.
        appendJsonKey(out, std::to_string(rows.columnInt64(6)));
        appendJsonNumber(out, rows.columnDouble(7));
    }
    // An object is closed only when the next item arrives, so the last one is closed here. With no
    // items nothing was opened, and the array stays empty.
    if (current != 0)
        out += "}}";
    out += ']';
}

void appendPriceLists(sqlite3* db, std::string& out) {
    out += "\"tarifas\":[";
    Statement rows(db, "SELECT id, nombre FROM lists ORDER BY id");
    // first is cleared by the loop's own step, after the body, so exactly the first row goes
    // without a comma. The functions below use the same pattern.
    for (bool first = true; rows.step() == SQLITE_ROW; first = false) {
        out += first ? "{" : ",{";
        appendJsonKey(out, "id");
        appendJsonNumber(out, static_cast<long long>(rows.columnInt64(0)));
        appendMember(out, "nombre", rows.columnText(1));
        out += '}';
    }
    out += ']';
}

// Takes id and cambiada from their columns and the other members from the JSON text stored in
// record.
void appendQuotations(sqlite3* db, std::string& out) {
    out += "\"cotizaciones\":[";
    Statement rows(db, "SELECT id, record, cambiada FROM quotations ORDER BY id");
    for (bool first = true; rows.step() == SQLITE_ROW; first = false) {
        // A record that yields no value is replaced by a null one, so q can be used either way.
        const Json::Value q = parseJsonText(rows.columnText(1)).value_or(Json::Value());
        out += first ? "{" : ",{";
        appendJsonKey(out, "id");
        appendJsonNumber(out, static_cast<long long>(rows.columnInt64(0)));
        appendMember(out, "titulo", readText(q, "titulo"));
        appendMember(out, "nombre", readText(q, "nombre"));
        appendMember(out, "tipocobro", static_cast<long long>(readNumber64(q, "tipocobro")));
        appendMember(out, "idfactura", static_cast<long long>(readNumber64(q, "idfactura")));
        appendMember(out, "snfactura", readText(q, "snfactura"));
        out += ",\"lineas\":[";
        const Json::Value& lines = member(q, "items");
        for (Json::ArrayIndex i = 0; i < arraySize(lines); ++i) {
            // Each line is a bare pair of iditem and cant to keep the text short: two units of
            // item 12 give [12,2].
            out += i == 0 ? "[" : ",[";
            appendJsonNumber(out, static_cast<long long>(readNumber64(lines[i], "iditem")));
            out += ',';
            appendJsonNumber(out, static_cast<long long>(readNumber64(lines[i], "cant")));
            out += ']';
        }
        out += "],\"cambiadaTrasFactura\":";
        out += rows.columnInt(2) != 0 ? "true" : "false";
        out += '}';
    }
    out += ']';
}

// Lists the invoices by themselves, not through their quotations, so two for the same idcotizacion
// both show up.
void appendInvoices(sqlite3* db, std::string& out) {
    out += "\"facturas\":[";
    Statement rows(db, "SELECT id, idcotizacion, snfactura, seq FROM invoices ORDER BY id");
    for (bool first = true; rows.step() == SQLITE_ROW; first = false) {
        out += first ? "{" : ",{";
        appendJsonKey(out, "id");
        appendJsonNumber(out, static_cast<long long>(rows.columnInt64(0)));
        appendMember(out, "idcotizacion", static_cast<long long>(rows.columnInt64(1)));
        appendMember(out, "snfactura", rows.columnText(2));
        appendMember(out, "seq", static_cast<long long>(rows.columnInt64(3)));
        out += '}';
    }
    out += ']';
}

// Pending and acknowledged alike: id, notificacion, datalong, seq (and ackSeq).
void appendNotifications(sqlite3* db, std::string& out, const char* key, const char* sql,
                         bool acknowledged) {
    // The query must select id, notificacion, datalong and seq in this order, and ackseq as a
    // fifth column when acknowledged is true.
    appendJsonKey(out, key);
    out += '[';
    Statement rows(db, sql);
    for (bool first = true; rows.step() == SQLITE_ROW; first = false) {
        out += first ? "{" : ",{";
        appendJsonKey(out, "id");
        appendJsonNumber(out, static_cast<long long>(rows.columnInt64(0)));
        appendMember(out, "notificacion", rows.columnText(1));
        appendMember(out, "datalong", static_cast<long long>(rows.columnInt64(2)));
        appendMember(out, "seq", static_cast<long long>(rows.columnInt64(3)));
        // The query for pending notifications has no column 4, so it may be read only for the
        // acknowledged ones.
        if (acknowledged)
            appendMember(out, "ackSeq", static_cast<long long>(rows.columnInt64(4)));
        out += '}';
    }
    out += ']';
}

void appendDeletedItems(sqlite3* db, std::string& out) {
    out += "\"borrados\":[";
    // Ordered by sequence number, which gives the order of deletion and not that of the ids.
    Statement rows(db, "SELECT id, seq FROM deleted_items ORDER BY seq");
    for (bool first = true; rows.step() == SQLITE_ROW; first = false) {
        out += first ? "{" : ",{";
        appendJsonKey(out, "id");
        appendJsonNumber(out, static_cast<long long>(rows.columnInt64(0)));
        appendMember(out, "seq", static_cast<long long>(rows.columnInt64(1)));
        out += '}';
    }
    out += ']';
}

} // namespace

// The append functions write a key with its array but no comma around it, so the commas between
// the parts are placed here. They get the database handle and take no lock themselves; a new part
// must do the same, as the lock is already held.
std::string DemoStore::dumpJson() {
    // One lock for the whole text: the checkers see one moment of the service.
    std::lock_guard lock(mutex_);
    std::string out = "{";
    appendItems(db_, out);
    out += ',';
    appendPriceLists(db_, out);
    out += ',';
    appendQuotations(db_, out);
    out += ',';
    appendInvoices(db_, out);
    // Both kinds of notification share one nested object, closed after the second array.
    out += ",\"notificaciones\":{";
    appendNotifications(db_, out, "pendientes",
                        "SELECT id, notificacion, datalong, seq FROM notifications ORDER BY id",
                        false);
    out += ',';
    appendNotifications(
        db_, out, "reconocidas",
        "SELECT id, notificacion, datalong, seq, ackseq FROM acknowledged ORDER BY ackseq", true);
    out += "},";
    appendDeletedItems(db_, out);
    // generate leaves a single row in this table; should there be none, 0 is written so that the
    // text stays valid JSON.
    Statement sequence(db_, "SELECT n FROM sequence");
    out += ",\"seq\":";
    appendJsonNumber(
        out, static_cast<long long>(sequence.step() == SQLITE_ROW ? sequence.columnInt64(0) : 0));
    return out + "}";
}
