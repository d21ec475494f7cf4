// The merchant's clients and settings as the service answers for them.
#include "demo_store.h"
#include "json_text.h"

#include "store/database.h"

// An id gives that client alone, or an empty "clientes" array when it is unknown; no id gives the
// whole table. The text is built by hand, row by row, without a Json::Value tree.
std::string DemoStore::clientsJson(std::optional<int64_t> id) {
    std::lock_guard lock(mutex_);
    std::string out = "{\"clientes\":[";
    Statement rows(db_,
                   id ? "SELECT * FROM clients WHERE id=?" : "SELECT * FROM clients ORDER BY id");
    if (id)
        rows.bindInt64(1, *id);
    bool first = true;
    while (rows.step() == SQLITE_ROW) {
        out += first ? "{" : ",{";
        first = false;
        appendJsonKey(out, "id");
        appendJsonNumber(out, static_cast<long long>(rows.columnInt64(0)));
        // SELECT * is read by position, so these numbers must follow the column order of the
        // clients table. Column 6 is missing here because fecha is a number and is written after
        // the loop, without quotes.
        const std::pair<const char*, int> texts[] = {
            {"tiporesponsable", 1}, {"tipodoc", 2}, {"numdoc", 3},   {"nombre", 4},
            {"direccion", 5},       {"alias", 7},   {"dataextra", 8}};
        for (const auto& [key, column] : texts) {
            out += ',';
            appendJsonKey(out, key);
            appendJsonString(out, rows.columnText(column));
        }
        out += ',';
        appendJsonKey(out, "fecha");
        appendJsonNumber(out, static_cast<long long>(rows.columnInt64(6)));
        out += '}';
    }
    return out + "]}";
}

// An empty table gives an empty "config" array, not null, because list is created as an array.
Json::Value DemoStore::config() {
    std::lock_guard lock(mutex_);
    Json::Value list(Json::arrayValue);
    Statement rows(db_, "SELECT var, value FROM config ORDER BY var");
    while (rows.step() == SQLITE_ROW) {
        Json::Value c(Json::objectValue);
        c["var"] = rows.columnText(0);
        c["value"] = rows.columnText(1);
        list.append(c);
    }
    Json::Value answer(Json::objectValue);
    answer["config"] = list;
    return answer;
}
