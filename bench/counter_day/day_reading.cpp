/*
 * Reads the person's journal, the service's JSON dump and the counter's databases and log into the
 * plain structs the checks compare. JSON goes through parseJsonText and the json_read helpers; the
 * databases are opened read-only and queried through eachRow. Items and price lists come out in id
 * order from both the service and the counter, so the two can be compared side by side.
 * readCounterState needs both databases open before it reads anything, while readInboxRows opens
 * just the inbox.
 */
#include "counter_day/day_reading.h"

#include "json_text.h"
#include "store/json_read.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sqlite3.h>
#include <zlib.h>

namespace {

QuotationLines readLines(const Json::Value& list) {
    QuotationLines lines;
    for (Json::ArrayIndex i = 0; i < arraySize(list); ++i) {
        const Json::Value& pair = element(list, i);
        lines.emplace_back(readNumber(element(pair, 0)), readNumber(element(pair, 1)));
    }
    return lines;
}

DayNotification readNotification(const Json::Value& n) {
    return {readNumber64(n, "id"), readText(n, "notificacion"), readNumber64(n, "datalong"),
            readNumber64(n, "seq"), readNumber64(n, "ackSeq")};
}

using Database = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

// SQLite may hand back a handle even when the open fails, so that path closes it too; closing null
// does nothing. The wait of up to 5 seconds on a lock matters to readInboxRows, which runs while
// the program may be writing.
Database openReadOnly(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return Database(nullptr, &sqlite3_close);
    }
    sqlite3_busy_timeout(db, 5000);
    return Database(db, &sqlite3_close);
}

// Runs a query, calling back for each row.
template <typename Row> bool eachRow(sqlite3* db, const char* sql, Row row) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        return false;
    // Finalizes the statement on every way out, also when the callback throws; a statement left
    // open would make sqlite3_close refuse.
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, &sqlite3_finalize);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW)
        row(raw);
    // An error midway gives false after some rows have already gone to the callback.
    return rc == SQLITE_DONE;
}

// Copies, because SQLite's pointer lasts only until the next step; NULL becomes an empty string.
std::string text(sqlite3_stmt* s, int column) {
    const auto* t = sqlite3_column_text(s, column);
    return t ? reinterpret_cast<const char*>(t) : "";
}

// A sound database answers with the single row "ok"; otherwise the problems come one a row and are
// joined with semicolons. No row at all, as when the query cannot run, becomes "no answer", so it
// cannot pass for "ok".
std::string integrity(sqlite3* db) {
    std::string result;
    eachRow(db, "PRAGMA integrity_check",
            [&](sqlite3_stmt* s) { result += (result.empty() ? "" : "; ") + text(s, 0); });
    return result.empty() ? "no answer" : result;
}

// Unsent quotations are kept under negative ids.
void readQuotations(sqlite3* db, const char* headers, const char* lines,
                    std::vector<DayQuotation>& out) {
    // The map joins the two queries by quotation id and puts the output in id order. Columns are
    // read by position: id, titulo, idfactura and incompleta from headers; quotation, item and
    // quantity from lines.
    std::map<int32_t, DayQuotation> byId;
    eachRow(db, headers, [&](sqlite3_stmt* s) {
        DayQuotation q;
        q.id = sqlite3_column_int(s, 0);
        q.titulo = text(s, 1);
        q.idfactura = sqlite3_column_int(s, 2);
        q.incomplete = sqlite3_column_int(s, 3) != 0;
        byId[q.id] = q;
    });
    eachRow(db, lines, [&](sqlite3_stmt* s) {
        const auto at = byId.find(sqlite3_column_int(s, 0));
        // Lines without a header row are dropped. The others stay in row order, repeated items
        // included.
        if (at != byId.end())
            at->second.lines.emplace_back(sqlite3_column_int(s, 1), sqlite3_column_int(s, 2));
    });
    for (auto& [id, q] : byId)
        out.push_back(std::move(q));
}

} // namespace

// A missing file gives an empty journal. Blank lines are passed over uncounted; a line torn by a
// kill fails to parse and adds one to unreadable.
Journal readJournal(const std::string& path) {
    Journal journal;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (line.empty())
            continue;
        const auto value = parseJsonText(line);
        if (!value || !value->isObject()) {
            ++journal.unreadable;
            continue;
        }
        const Json::Value& v = *value;
        JournalEntry e;
        e.kind = readText(v, "kind");
        e.life = readNumber(v, "life");
        e.t = readNumber64(v, "t");
        e.action = readText(v, "action");
        e.titulo = readText(v, "titulo");
        e.quotation = readNumber(v, "quotation");
        e.lines = readLines(member(v, "lines"));
        e.text = readText(v, "text");
        if (e.text.empty())
            e.text = readText(v, "what");
        e.answer = readText(v, "answer");
        e.maxStallMs = readReal(v, "maxStallMs");
        e.stalls = readNumber64(v, "stalls");
        e.rssKb = readNumber64(v, "rssKb");
        journal.entries.push_back(std::move(e));
    }
    return journal;
}

std::optional<ServiceDump> readServiceDump(const std::string& json) {
    const auto value = parseJsonText(json);
    if (!value || !value->isObject())
        return std::nullopt;
    const Json::Value& v = *value;
    ServiceDump dump;
    const Json::Value& items = member(v, "items");
    dump.items.reserve(arraySize(items));
    for (Json::ArrayIndex i = 0; i < arraySize(items); ++i) {
        const Json::Value& it = element(items, i);
        DayItem item;
        item.id = readNumber(it, "id");
        item.titulo = readText(it, "titulo");
        item.stock = readNumber64(it, "stock");
        item.change = readNumber64(it, "cambio");
        const Json::Value& prices = member(it, "precios");
        if (prices.isObject())
            for (const std::string& list : prices.getMemberNames())
                item.prices[std::atoi(list.c_str())] = readReal(member(prices, list.c_str()));
        dump.items.push_back(std::move(item));
    }
    std::sort(dump.items.begin(), dump.items.end(),
              [](const DayItem& a, const DayItem& b) { return a.id < b.id; });
    const Json::Value& lists = member(v, "tarifas");
    for (Json::ArrayIndex i = 0; i < arraySize(lists); ++i)
        dump.priceLists.push_back(readNumber(element(lists, i), "id"));
    std::sort(dump.priceLists.begin(), dump.priceLists.end());
    const Json::Value& quotations = member(v, "cotizaciones");
    for (Json::ArrayIndex i = 0; i < arraySize(quotations); ++i) {
        const Json::Value& q = element(quotations, i);
        DayQuotation quotation;
        quotation.id = readNumber(q, "id");
        quotation.titulo = readText(q, "titulo");
        quotation.idfactura = readNumber(q, "idfactura");
        quotation.lines = readLines(member(q, "lineas"));
        const Json::Value& changed = member(q, "cambiadaTrasFactura");
        // asBool throws on a string or an object, so the type is tested first; anything but a
        // boolean counts as false.
        quotation.changedAfterInvoice = changed.isBool() && changed.asBool();
        dump.quotations.push_back(std::move(quotation));
    }
    const Json::Value& invoices = member(v, "facturas");
    for (Json::ArrayIndex i = 0; i < arraySize(invoices); ++i) {
        const Json::Value& f = element(invoices, i);
        dump.invoices.push_back(
            {readNumber64(f, "id"), readNumber(f, "idcotizacion"), readText(f, "snfactura")});
    }
    const Json::Value& notifications = member(v, "notificaciones");
    const Json::Value& pending = member(notifications, "pendientes");
    for (Json::ArrayIndex i = 0; i < arraySize(pending); ++i)
        dump.pending.push_back(readNotification(element(pending, i)));
    const Json::Value& acknowledged = member(notifications, "reconocidas");
    for (Json::ArrayIndex i = 0; i < arraySize(acknowledged); ++i)
        dump.acknowledged.push_back(readNotification(element(acknowledged, i)));
    return dump;
}

std::optional<CounterState> readCounterState(const std::string& dataDir, bool withLog) {
    const Database main = openReadOnly(dataDir + "/db.db");
    const Database inbox = openReadOnly(dataDir + "/dbn.db");
    if (!main || !inbox)
        return std::nullopt;
    CounterState state;
    state.mainIntegrity = integrity(main.get());
    state.inboxIntegrity = integrity(inbox.get());
    // The order is needed below: the price query finds its item by binary search.
    eachRow(main.get(), "SELECT id,titulo,stock FROM items ORDER BY id", [&](sqlite3_stmt* s) {
        DayItem item;
        item.id = sqlite3_column_int(s, 0);
        item.titulo = text(s, 1);
        item.stock = sqlite3_column_int64(s, 2);
        state.items.push_back(std::move(item));
    });
    eachRow(main.get(), "SELECT iditem,idtipodecobro,precio FROM tarifas", [&](sqlite3_stmt* s) {
        const int32_t id = sqlite3_column_int(s, 0);
        const auto at = std::lower_bound(state.items.begin(), state.items.end(), id,
                                         [](const DayItem& i, int32_t v) { return i.id < v; });
        // lower_bound gives the first id not below the one sought: with items 3 and 7, a price for
        // 5 lands on 7 and must not be stored there. Prices of unknown items are dropped.
        if (at != state.items.end() && at->id == id)
            at->prices[sqlite3_column_int(s, 1)] = sqlite3_column_double(s, 2);
    });
    eachRow(main.get(), "SELECT id FROM tiposdecobro ORDER BY id",
            [&](sqlite3_stmt* s) { state.priceLists.push_back(sqlite3_column_int(s, 0)); });
    // readQuotations appends, so the service's copies come first and the unsent ones follow in the
    // same list.
    readQuotations(main.get(), "SELECT id,titulo,idfactura,incompleta FROM cotizaciones",
                   "SELECT idcotizacion,iditem,cant FROM cotizacionitems ORDER BY id",
                   state.quotations);
    readQuotations(main.get(), "SELECT id,titulo,idfactura,incompleta FROM cotizacioneslocales",
                   "SELECT idcotizacion,iditem,cant FROM cotizacionlocalitems ORDER BY id",
                   state.quotations);
    eachRow(inbox.get(), "SELECT count(*) FROM entrada",
            [&](sqlite3_stmt* s) { state.inboxRows = sqlite3_column_int64(s, 0); });
    if (withLog) {
        // The files set aside (compressed, the oldest with the highest number), then the one
        // written to.
        int aside = 1;
        // Stops at the first gap: with files 1 to 3, aside ends at 3. File 1 is not tested here;
        // when it does not exist, gzopen fails below and only the live log is read.
        while (
            std::filesystem::exists(dataDir + "/bitacora.log." + std::to_string(aside + 1) + ".gz"))
            ++aside;
        // Counting down puts the oldest lines first, the order checkLog needs.
        for (int n = aside; n >= 1; --n) {
            const std::string path = dataDir + "/bitacora.log." + std::to_string(n) + ".gz";
            const std::unique_ptr<gzFile_s, int (*)(gzFile)> file(gzopen(path.c_str(), "rb"),
                                                                  &gzclose);
            if (!file)
                continue;
            std::string text;
            char buffer[65536];
            // gzread gives 0 at the end and -1 on an error; either ends the loop, and what was
            // unpacked so far is kept.
            for (int got; (got = gzread(file.get(), buffer, sizeof buffer)) > 0;)
                text.append(buffer, static_cast<size_t>(got));
            size_t start = 0;
            for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
                state.logLines.push_back(text.substr(start, end - start));
            // A last line without a newline is kept, as getline does for the live log.
            if (start < text.size())
                state.logLines.push_back(text.substr(start));
        }
        std::ifstream log(dataDir + "/bitacora.log");
        for (std::string line; std::getline(log, line);)
            state.logLines.push_back(std::move(line));
    }
    return state;
}

// The result stays empty when the inbox cannot be opened or the count gives no row, which keeps a
// failed read apart from an inbox with 0 rows.
std::optional<int64_t> readInboxRows(const std::string& dataDir) {
    const Database inbox = openReadOnly(dataDir + "/dbn.db");
    std::optional<int64_t> rows;
    if (inbox)
        eachRow(inbox.get(), "SELECT count(*) FROM entrada",
                [&](sqlite3_stmt* s) { rows = sqlite3_column_int64(s, 0); });
    return rows;
}
