// Quotations and invoices: the list, one record, a save from a client, an invoice.
#include "demo_quotation_record.h"
#include "demo_store.h"
#include "json_text.h"

#include "store/database.h"
#include "store/json_read.h"

#include <ctime>

namespace {

// Text that does not parse becomes a null value, which callers tell apart with isObject().
Json::Value fromText(const std::string& text) {
    return parseJsonText(text).value_or(Json::Value());
}

} // namespace

// Each header column already holds JSON text made by headerText, so the rows are joined with
// commas and not parsed. An empty table gives "[]".
std::string DemoStore::quotationListJson() {
    std::lock_guard lock(mutex_);
    std::string out = "[";
    Statement rows(db_, "SELECT header FROM quotations ORDER BY id");
    bool first = true;
    while (rows.step() == SQLITE_ROW) {
        if (!first)
            out += ',';
        first = false;
        out += rows.columnText(0);
    }
    return out + "]";
}

// Gives a null value for an unknown id. It takes mutex_ itself, so addQuotationLine and
// invoicedQuotation call it outside their own locked blocks.
Json::Value DemoStore::quotation(int64_t id) {
    std::lock_guard lock(mutex_);
    Statement row(db_, "SELECT record FROM quotations WHERE id=?");
    row.bindInt64(1, id);
    return row.step() == SQLITE_ROW ? fromText(row.columnText(0)) : Json::Value();
}

// An id of 0 or less asks for a new quotation; a positive one replaces the record of that id, or
// creates it when there is none. The result is the id it was stored under.
int64_t DemoStore::storeSentQuotation(const Json::Value& sent, int64_t id) {
    std::lock_guard lock(mutex_);
    if (id <= 0) {
        // COALESCE turns the NULL of an empty table into 0, so the first id is 1. The lock is held
        // until the insert, so two new quotations cannot be given the same number.
        Statement next(db_, "SELECT COALESCE(MAX(id), 0) + 1 FROM quotations");
        next.step();
        id = next.columnInt64(0);
    }
    Json::Value header(Json::objectValue);
    for (const char* key :
         {"titulo", "nombre", "numdoc", "tipodoc", "tiporesponsable", "direccion"})
        header[key] = readText(sent, key);
    // The name changes here: dataExtra as sent, dataextra as stored. addQuotationLine has to put
    // the sent name back before it saves a stored record.
    header["dataextra"] = readText(sent, "dataExtra");
    header["tipocobro"] = readNumber(sent, "tipocobro");
    header["reserva"] = readNumber(sent, "reserva");
    header["idfactura"] = 0;
    header["snfactura"] = "";
    bool invoiced = false;
    {
        // The invoice fields come from the invoices table and not from what was sent, so a save
        // can neither drop nor invent them.
        Statement invoice(db_,
                          "SELECT id, snfactura FROM invoices WHERE idcotizacion=? ORDER BY id");
        invoice.bindInt64(1, id);
        if (invoice.step() == SQLITE_ROW) {
            header["idfactura"] = invoice.columnInt(0);
            header["snfactura"] = invoice.columnText(1);
            invoiced = true;
        }
    }
    Json::Value lines(Json::arrayValue);
    const Json::Value& items = member(sent, "items");
    for (Json::ArrayIndex i = 0; i < arraySize(items); ++i) {
        Json::Value line(Json::objectValue);
        line["iditem"] = readNumber(items[i], "iditem");
        line["cant"] = readNumber(items[i], "cant");
        line["preciou"] = readReal(items[i], "preciou");
        line["ivap"] = readReal(items[i], "ivap");
        line["titulo"] = readText(items[i], "titulo");
        // The code is looked up for each line. An item that is not in the table gives an empty
        // code, and the line is kept.
        Statement code(db_, "SELECT codigo FROM items WHERE id=?");
        code.bind(1, readNumber(items[i], "iditem"));
        line["codigo"] = code.step() == SQLITE_ROW ? code.columnText(0) : std::string();
        lines.append(line);
    }
    // A date of 0 is replaced by the present time; another is kept, so addQuotationLine leaves the
    // stored date as it was.
    const int64_t fecha =
        readNumber64(sent, "fecha") ? readNumber64(sent, "fecha") : std::time(nullptr);
    const Json::Value record = quotationRecord(id, fecha, header, lines);
    // Accepted after its invoice, as the service accepts it: marked for the checkers.
    Statement store(db_, "INSERT OR REPLACE INTO quotations (id, record, header, cambiada) "
                         "VALUES (?,?,?,?)");
    store.bindInt64(1, id);
    store.bind(2, toJsonText(record));
    store.bind(3, headerText(record));
    store.bind(4, static_cast<int32_t>(invoiced));
    store.step();
    return id;
}

// Reads the stored record, adds one unit of the first item it does not hold yet and saves it
// through storeSentQuotation, which computes the totals again. An unknown quotation, an invoiced
// one or a lack of further items gives false.
bool DemoStore::addQuotationLine(int64_t id, bool* invoiced) {
    Json::Value sent = quotation(id);
    if (invoiced)
        *invoiced = readNumber64(sent, "idfactura") > 0;
    if (!sent.isObject() || readNumber64(sent, "idfactura") > 0)
        return false;
    int64_t itemId = 0;
    {
        std::lock_guard lock(mutex_);
        // The leading 0 means that the list is never empty and each id can bring its own comma:
        // items 3 and 7 give "0,3,7", no lines give "0".
        std::string held = "0";
        for (const auto& line : member(sent, "items"))
            held += "," + std::to_string(readNumber64(line, "iditem"));
        Statement next(db_,
                       "SELECT id FROM items WHERE id NOT IN (" + held + ") ORDER BY id LIMIT 1");
        if (next.step() != SQLITE_ROW)
            return false;
        itemId = next.columnInt64(0);
    }
    Json::Value line(Json::objectValue);
    line["iditem"] = static_cast<Json::Int64>(itemId);
    line["cant"] = 1;
    line["preciou"] = 100.0;
    line["ivap"] = 21.0;
    line["titulo"] = "Agregado en otro mostrador";
    sent["items"].append(line);
    sent["dataExtra"] = readText(sent, "dataextra");
    storeSentQuotation(sent, id);
    return true;
}

// Asking twice does not invoice twice: a quotation that has an invoice gets that one back, with
// *issued false. A refusal leaves id at 0 and says why in error, so callers test id > 0.
Json::Value DemoStore::invoice(int64_t quotationId, bool* issued) {
    if (issued)
        *issued = false;
    std::lock_guard lock(mutex_);
    // Read under the same lock as the update, so that a save in between is never overwritten.
    Json::Value q;
    {
        Statement row(db_, "SELECT record FROM quotations WHERE id=?");
        row.bindInt64(1, quotationId);
        if (row.step() == SQLITE_ROW)
            q = fromText(row.columnText(0));
    }
    Json::Value answer(Json::objectValue);
    answer["id"] = 0;
    if (!q.isObject()) {
        answer["error"] = "La cotización no existe en el servidor";
        return answer;
    }
    if (arraySize(member(q, "items")) == 0) {
        answer["error"] = "La cotización no tiene items";
        return answer;
    }
    for (const auto& line : q["items"]) {
        if (readReal(line, "preciou") <= 0) {
            answer["error"] = "Hay items con precio 0: " + readText(line, "titulo");
            return answer;
        }
    }
    Statement existing(db_, "SELECT id, snfactura FROM invoices WHERE idcotizacion=? ORDER BY id");
    existing.bindInt64(1, quotationId);
    if (existing.step() != SQLITE_ROW) {
        Statement next(db_, "SELECT COALESCE(MAX(id), 0) + 1 FROM invoices");
        next.step();
        const int64_t invoiceId = next.columnInt64(0);
        char number[32];
        // The number is the invoice id padded to eight digits: id 12 gives "0001-00000012".
        std::snprintf(number, sizeof number, "0001-%08lld", static_cast<long long>(invoiceId));
        Statement insert(db_, "INSERT INTO invoices VALUES (?,?,?,?)");
        insert.bindInt64(1, invoiceId);
        insert.bindInt64(2, quotationId);
        insert.bind(3, std::string(number));
        insert.bindInt64(4, nextSequence());
        insert.step();
        if (issued)
            *issued = true;
        q["idfactura"] = static_cast<Json::Int64>(invoiceId);
        q["snfactura"] = number;
        // Both columns change together, because quotationListJson reads header and quotation reads
        // record.
        Statement update(db_, "UPDATE quotations SET record=?, header=? WHERE id=?");
        update.bind(1, toJsonText(q));
        update.bind(2, headerText(q));
        update.bindInt64(3, quotationId);
        update.step();
        answer["id"] = static_cast<Json::Int64>(invoiceId);
        answer["snfactura"] = number;
        return answer;
    }
    answer["id"] = existing.columnInt(0);
    answer["snfactura"] = existing.columnText(1);
    return answer;
}

// snfactura is written only when the invoice exists. The block ends before quotation() is called,
// which takes the same lock.
Json::Value DemoStore::invoicedQuotation(int64_t invoiceId, std::string& snfactura) {
    int64_t quotationId = 0;
    {
        std::lock_guard lock(mutex_);
        Statement row(db_, "SELECT idcotizacion, snfactura FROM invoices WHERE id=?");
        row.bindInt64(1, invoiceId);
        if (row.step() != SQLITE_ROW)
            return Json::Value();
        quotationId = row.columnInt64(0);
        snfactura = row.columnText(1);
    }
    return quotation(quotationId);
}
