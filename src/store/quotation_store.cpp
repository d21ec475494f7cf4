/*
 * Stores quotations with their lines in the main database and converts them from and to JSON. The
 * id decides the tables: below 1 a quotation is local, from 1 on it is the service's.
 * saveCotizacionJson reads a record, finds the local copy it may replace and passes both to
 * saveCotizacion, which writes header, lines and the removal of that copy in one transaction.
 * Loading looks up the header first and then the lines. Smaller tables remember which invoices are
 * in doubt and which service id a local id became.
 */
#include "store/quotation_store.h"

#include "core/activity_log.h"
#include "core/process_exit.h"
#include "store/database.h"
#include "store/json_read.h"
#include "store/saves_in_doubt.h"
#include "store/unsent_changes.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <unordered_map>

namespace {

// Table names cannot be bound as parameters, so they are formatted into the SQL. They come only
// from the literals in tablesFor.
struct TablePair {
    const char* header;
    const char* lines;
};

// For example, -3 gives the local tables and 7 the service's. 0 also counts as local.
TablePair tablesFor(int32_t id) {
    if (id < 1)
        return {"cotizacioneslocales", "cotizacionlocalitems"};
    return {"cotizaciones", "cotizacionitems"};
}

// UNION pairs the columns by position and takes their names from the first SELECT, so both tables
// must keep the same columns in the same order. The id is bound twice, once for each half.
const char* const headerQuery =
    "SELECT * FROM cotizaciones WHERE id=? UNION SELECT * FROM cotizacioneslocales WHERE id=? "
    "ORDER BY fecha";

// The statement must stand on a row of either header table. Columns are found by name, so their
// position does not matter here. items stays empty; loadCotizacionItems fills it.
Cotizacion readHeader(const Statement& statement) {
    sqlite3_stmt* s = statement.get();
    Cotizacion c;
    c.id = statement.columnInt(columnIndex(s, "id"));
    c.fecha = statement.columnInt64(columnIndex(s, "fecha"));
    c.reservado = statement.columnInt(columnIndex(s, "reservado"));
    c.titulo = statement.columnText(columnIndex(s, "titulo"));
    c.tipodoc = statement.columnText(columnIndex(s, "tipodoc"));
    c.tiporesponsable = statement.columnText(columnIndex(s, "tiporesponsable"));
    c.numdoc = statement.columnText(columnIndex(s, "numdoc"));
    c.nombre = statement.columnText(columnIndex(s, "nombre"));
    c.direccion = statement.columnText(columnIndex(s, "direccion"));
    c.dataextra = statement.columnText(columnIndex(s, "dataextra"));
    c.idfactura = statement.columnInt(columnIndex(s, "idfactura"));
    c.tipocobro = statement.columnInt(columnIndex(s, "tipocobro"));
    c.incompleta = statement.columnInt(columnIndex(s, "incompleta"));
    c.snfactura = statement.columnText(columnIndex(s, "snfactura"));
    // The column is declared INTEGER, but SQLite still keeps 99.5 there as a real and 100.0 as the
    // integer 100; reading a double serves both.
    c.importe = statement.columnDouble(columnIndex(s, "importe"));
    c.nitems = statement.columnInt(columnIndex(s, "nitems"));
    c.lineas = statement.columnInt(columnIndex(s, "lineas"));
    return c;
}

// Takes just the first row, the one with the earliest fecha. A query that fails looks the same as
// an id that is not there.
std::optional<Cotizacion> findHeader(int32_t id) {
    CachedStatement statement(mainDb(), headerQuery);
    statement.bind(1, id);
    statement.bind(2, id);
    if (statement.step() != SQLITE_ROW)
        return std::nullopt;
    return readHeader(statement);
}

} // namespace

// Writes the quotation under c.id, which must be set beforehand. The stored incompleta is the
// parameter, not c.incompleta. replacesLocalId is the negative id of the local copy that gives
// way, or 0 for none; it has no effect unless c.id is positive. Nothing is kept until commit()
// succeeds, so each early return leaves the quotation as it was.
bool saveCotizacion(const Cotizacion& c, int32_t incompleta, int32_t replacesLocalId) {
    const TablePair tables = tablesFor(c.id);
    sqlite3* db = mainDb();
    char headerSql[512];
    // incompleta is formatted into the text as a quoted number, and the INTEGER column turns it
    // back into an integer.
    std::snprintf(headerSql, sizeof headerSql,
                  "INSERT OR REPLACE INTO %s "
                  "(id,dataextra,direccion,fecha,idfactura,nombre,numdoc,reservado,tipocobro,"
                  "tipodoc,tiporesponsable,titulo,incompleta,snfactura,nitems,lineas,importe) "
                  "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,'%d',?,?,?,?);",
                  tables.header, incompleta);
    // Names the header statement whichever write failed, so this log line alone does not tell
    // which step it was.
    const auto writeFailed = [&] {
        logMessage(std::string("ERROR: Fallo de esccritura con ") + headerSql + "\n");
    };

    AtomicWrite write(db);
    {
        // The inner block ends this statement before the next one starts, so it is gone by the
        // time of the commit.
        Statement header(db, headerSql);
        header.bind(1, c.id);
        header.bind(2, c.dataextra);
        header.bind(3, c.direccion);
        header.bindInt64(4, c.fecha);
        header.bind(5, c.idfactura);
        header.bind(6, c.nombre);
        header.bind(7, c.numdoc);
        header.bind(8, c.reservado);
        header.bind(9, c.tipocobro);
        header.bind(10, c.tipodoc);
        header.bind(11, c.tiporesponsable);
        header.bind(12, c.titulo);
        // Parameter 13 is snfactura although incompleta precedes it in the column list, because
        // incompleta is already in the text. A new column must keep the ? marks and these numbers
        // in step.
        header.bind(13, c.snfactura);
        header.bind(14, c.nitems);
        header.bind(15, c.lineas);
        header.bind(16, c.importe);
        if (header.step() != SQLITE_DONE) {
            writeFailed();
            return false;
        }
    }
    {
        // Line rows have an id of their own that the inserts do not give, so INSERT OR REPLACE
        // never meets the old ones. Without this delete, saving a quotation of three lines twice
        // would leave six.
        char deleteSql[128];
        std::snprintf(deleteSql, sizeof deleteSql, "DELETE FROM %s WHERE idcotizacion=?;",
                      tables.lines);
        Statement remove(db, deleteSql);
        // Each stage runs only if the one before it succeeded, so a statement that did not compile
        // is neither bound nor stepped.
        const bool compiled = remove.ok();
        const bool bound = compiled && remove.bind(1, c.id) == SQLITE_OK;
        const bool stepped = bound && remove.step() == SQLITE_DONE;
        if (!stepped) {
            std::fprintf(stderr, "Failed to prepare statement: %s %s\n", deleteSql,
                         sqlite3_errmsg(db));
            if (bound)
                logMessage("ERROR: Fallo de esccritura en DBN\n");
            // Old and new lines must never mix: keep the quotation as it was.
            return false;
        }
    }
    const char* const lineSql =
        c.id < 1 ? "INSERT OR REPLACE INTO cotizacionlocalitems "
                   "(idcotizacion,iditem,cant,codigo,titulo,preciou,ivap) VALUES (?,?,?,?,?,?,?);"
                 : "INSERT OR REPLACE INTO cotizacionitems "
                   "(idcotizacion,iditem,cant,codigo,titulo,preciou,ivap) VALUES (?,?,?,?,?,?,?);";
    for (const auto& line : c.items) {
        CachedStatement insert(db, lineSql);
        insert.bind(1, c.id);
        insert.bind(2, line.iditem);
        insert.bind(3, line.cant);
        insert.bind(4, line.codigo);
        insert.bind(5, line.titulo);
        insert.bind(6, line.preciou);
        insert.bind(7, line.ivap);
        if (insert.step() != SQLITE_DONE) {
            // A full disk: nothing of this save is committed, and the work it came from stays
            // where the person has it.
            logMessage("ERROR: Fallo de esccritura en DBN\n");
            return false;
        }
    }
    // The local copy goes in the same transaction that stores the service's: never listed
    // twice, never lost.
    if (replacesLocalId < 0 && c.id > 0) {
        // Removes the local lines and header, and also the notes of an unanswered send and of an
        // unsent change, which would otherwise point to a quotation that is gone. A DELETE that
        // matches no row still ends in SQLITE_DONE, so a copy with no such notes passes.
        for (const char* sql : {"DELETE FROM cotizacionlocalitems WHERE idcotizacion=?;",
                                "DELETE FROM cotizacioneslocales WHERE id=?;",
                                "DELETE FROM cotizacionesdudosas WHERE idlocal=?;",
                                "DELETE FROM cambiossinenviar WHERE idlocal=?;"}) {
            Statement remove(db, sql);
            if (!remove.ok() || remove.bind(1, replacesLocalId) != SQLITE_OK ||
                remove.step() != SQLITE_DONE) {
                writeFailed();
                return false;
            }
        }
        // If local -4 became 120, adoptedIdOf(-4) answers 120 from now on.
        Statement adopted(db, "INSERT OR REPLACE INTO cotizacionesadoptadas (idlocal,id) "
                              "VALUES (?,?);");
        if (!adopted.ok() || adopted.bind(1, replacesLocalId) != SQLITE_OK ||
            adopted.bind(2, c.id) != SQLITE_OK || adopted.step() != SQLITE_DONE) {
            writeFailed();
            return false;
        }
    }
    // The commit can fail even when each statement succeeded, for instance on a full disk, so
    // success is reported only after it.
    if (!write.commit()) {
        writeFailed();
        return false;
    }
    return true;
}

// Sets the three totals from the lines, without ivap. Only the sum is rounded to cents: 1 unit at
// 1.004 and 2 at 0.502 add up to 2.008 and give importe 2.01, where rounding each line first would
// give 2.00. nitems is then 3 and lineas 2. Without lines all three become 0.
void figureFromLines(Cotizacion& quotation) {
    double amount = 0.0;
    int64_t units = 0;
    for (const CotizacionItem& line : quotation.items) {
        amount += line.cant * line.preciou;
        units += line.cant;
    }
    quotation.importe = std::round(amount * 100.0) / 100.0;
    quotation.nitems = static_cast<int32_t>(units);
    quotation.lineas = static_cast<int32_t>(quotation.items.size());
}

// A missing or unusable member reads as 0 or empty text, so this does not tell a poor record from
// a good one; saveCotizacionJson checks the id first. The totals are taken as sent, not worked out
// from the lines. incompleta is not read from the JSON.
Cotizacion cotizacionFromJson(const Json::Value& json) {
    Cotizacion c;
    c.id = readNumber(json, "idcotizacion");
    c.fecha = readNumber64(json, "fecha");
    c.idfactura = readNumber(json, "idfactura");
    c.reservado = readNumber(json, "reserva");
    c.tipocobro = readNumber(json, "tipocobro");
    c.titulo = readText(json, "titulo");
    c.nombre = readText(json, "nombre");
    c.numdoc = readText(json, "numdoc");
    c.tipodoc = readText(json, "tipodoc");
    c.tiporesponsable = readText(json, "tiporesponsable");
    c.direccion = readText(json, "direccion");
    c.dataextra = readText(json, "dataextra");
    c.snfactura = readText(json, "snfactura");
    c.importe = readReal(json, "importe");
    c.nitems = readNumber(json, "nitems");
    c.lineas = readNumber(json, "lineas");
    const Json::Value& items = member(json, "items");
    // When items is missing or not an array its size is 0, and the quotation simply has no lines.
    for (Json::ArrayIndex i = 0; i < arraySize(items); ++i) {
        const Json::Value& line = items[i];
        // The values go in by position, so this order must follow that of CotizacionItem; iditem
        // and cant are both integers, and swapping them would still compile.
        c.items.push_back(CotizacionItem{readNumber(line, "iditem"), readNumber(line, "cant"),
                                         readText(line, "codigo"), readText(line, "titulo"),
                                         readReal(line, "preciou"), readReal(line, "ivap")});
    }
    return c;
}

// Returns the local id whose place the record took, or 0. That 0 covers a plain save and also a
// refused or failed one, so it does not prove the record was stored.
int32_t saveCotizacionJson(const Json::Value& json, int32_t incompleta) {
    // Without an id the record would land among the quotations made on this machine.
    if (!json.isObject() || readNumber(json, "idcotizacion") == 0) {
        logMessage("ERROR: Save cotizacion\n");
        return 0;
    }
    // The search for a local copy has to come before the save, because the save deletes the notes
    // of doubt and of unsent change kept under that local id.
    const Cotizacion quotation = cotizacionFromJson(json);
    // A save whose answer was lost, come back from the service: it takes the local copy's
    // place instead of standing beside it. Only a whole record can say so: an entry of the
    // list (incomplete) comes without lines.
    int32_t adopted = incompleta == 0 ? localCopyInDoubtFor(quotation) : 0;
    // So does a change saved here while the service could not take it, when it had arrived.
    if (adopted == 0 && incompleta == 0)
        adopted = unsentChangeArrivedIn(quotation);
    if (!saveCotizacion(quotation, incompleta, adopted))
        return 0;
    // The service shows the invoice that a lost answer left in doubt: the doubt is settled.
    if (quotation.idfactura > 0)
        clearInvoiceInDoubt(quotation.id);
    if (adopted == 0)
        return 0;
    // Reached only after the save has committed, so the log speaks of a replacement that is really
    // in the store.
    logFoundOnService(adopted, quotation.id);
    return adopted;
}

namespace {

void logUnknownQuotation(int32_t id) {
    logMessage("ERROR Se intentó cargar cot id inválida " + std::to_string(id) + "\n");
}

} // namespace

// An unknown id gives a default Cotizacion and a log line, not an error; cotizacionExists tells
// the two cases apart. The lines are not loaded.
Cotizacion loadCotizacionHeader(int32_t id) {
    if (auto found = findHeader(id))
        return std::move(*found);
    logUnknownQuotation(id);
    return Cotizacion{};
}

// An empty result can mean a quotation without lines, an id that does not exist or a query that
// failed. If reading stops midway, the lines read so far are returned.
std::vector<CotizacionItem> loadCotizacionItems(int32_t id) {
    char sql[128];
    std::snprintf(sql, sizeof sql, "SELECT * FROM %s WHERE idcotizacion=%ld;", tablesFor(id).lines,
                  static_cast<long>(id));
    Statement statement(mainDb(), sql);
    std::vector<CotizacionItem> lines;
    if (!statement.ok())
        return lines;
    sqlite3_stmt* s = statement.get();
    // Positions are the same for each row, so they are looked up once before the loop.
    const int iditem = columnIndex(s, "iditem");
    const int codigo = columnIndex(s, "codigo");
    const int titulo = columnIndex(s, "titulo");
    const int cant = columnIndex(s, "cant");
    const int preciou = columnIndex(s, "preciou");
    const int ivap = columnIndex(s, "ivap");
    while (statement.step() == SQLITE_ROW) {
        lines.push_back(CotizacionItem{statement.columnInt(iditem), statement.columnInt(cant),
                                       statement.columnText(codigo), statement.columnText(titulo),
                                       statement.columnDouble(preciou),
                                       statement.columnDouble(ivap)});
    }
    return lines;
}

// Unlike loadCotizacionHeader this also brings the lines, from the tables that the header's id
// selects.
Cotizacion loadCotizacion(int32_t id) {
    auto found = findHeader(id);
    if (!found) {
        logUnknownQuotation(id);
        return Cotizacion{};
    }
    found->items = loadCotizacionItems(found->id);
    return std::move(*found);
}

// One row from either table is enough, so UNION ALL spares the removal of duplicates. A failed
// query reads as false.
bool cotizacionExists(int32_t id) {
    CachedStatement statement(mainDb(), "SELECT 1 FROM cotizaciones WHERE id=? UNION ALL "
                                        "SELECT 1 FROM cotizacioneslocales WHERE id=?");
    statement.bind(1, id);
    statement.bind(2, id);
    return statement.step() == SQLITE_ROW;
}

// Gives headers without lines, latest fecha first. The first query fixes the order and the scans
// supply the contents. UNION joins equal pairs of id and fecha, but an id held in both tables with
// different dates appears twice, both times with the earlier header.
std::vector<Cotizacion> listCotizaciones() {
    Statement statement(mainDb(), "SELECT id,fecha FROM cotizaciones UNION SELECT id,fecha FROM "
                                  "cotizacioneslocales ORDER BY fecha DESC;");
    if (!statement.ok()) {
        // An empty list would look like a store without quotations, so a query that does not
        // compile goes to exitWithReason instead.
        exitWithReason(0, std::string("ERROR leyendo cotizaciones: ") + sqlite3_errmsg(mainDb()));
    }
    std::vector<int32_t> ids;
    while (statement.step() == SQLITE_ROW)
        ids.push_back(statement.columnInt(0));

    // Every header in two scans instead of one query per quotation. The first row read for an
    // id is the one the header query gives (earliest date first), so the result is the same.
    std::unordered_map<int32_t, Cotizacion> headers;
    headers.reserve(ids.size());
    for (const char* table : {"cotizaciones", "cotizacioneslocales"}) {
        Statement all(mainDb(), std::string("SELECT * FROM ") + table + " ORDER BY fecha");
        while (all.step() == SQLITE_ROW) {
            Cotizacion c = readHeader(all);
            // c is passed as a copy, so it is still whole when the comparison below needs it. On
            // equal dates the row from cotizaciones stays, as that table is scanned first.
            auto [it, inserted] = headers.try_emplace(c.id, c);
            if (!inserted && c.fecha < it->second.fecha)
                it->second = std::move(c);
        }
    }
    std::vector<Cotizacion> list;
    list.reserve(ids.size());
    for (const int32_t id : ids) {
        const auto found = headers.find(id);
        // An id that the scans did not bring, for example because one stopped early, is looked up
        // on its own.
        list.push_back(found != headers.end() ? found->second : loadCotizacionHeader(id));
    }
    return list;
}

// Not the reverse of cotizacionFromJson: this writes "id" and "dataExtra" where that one reads
// "idcotizacion" and "dataextra", so saveCotizacionJson would refuse this output for lack of an
// id. The totals, snfactura and incompleta are left out.
Json::Value cotizacionToJson(const Cotizacion& c) {
    Json::Value json(Json::objectValue);
    json["id"] = c.id;
    // The cast names one of the integer types that Json::Value accepts; on some platforms a plain
    // int64_t matches none of them exactly and the call would be ambiguous.
    json["fecha"] = static_cast<Json::Int64>(c.fecha);
    json["idfactura"] = c.idfactura;
    json["reserva"] = c.reservado;
    json["tipocobro"] = c.tipocobro;
    json["titulo"] = c.titulo;
    json["nombre"] = c.nombre;
    json["numdoc"] = c.numdoc;
    json["tipodoc"] = c.tipodoc;
    json["tiporesponsable"] = c.tiporesponsable;
    json["direccion"] = c.direccion;
    json["dataExtra"] = c.dataextra;
    // Without lines the key is left out, not sent as an empty array. A quotation loaded by header
    // alone gives the same JSON as one that has no lines.
    if (!c.items.empty()) {
        Json::Value items(Json::arrayValue);
        for (const auto& line : c.items) {
            Json::Value l(Json::objectValue);
            l["iditem"] = line.iditem;
            l["cant"] = line.cant;
            l["preciou"] = line.preciou;
            l["ivap"] = line.ivap;
            l["titulo"] = line.titulo;
            items.append(std::move(l));
        }
        json["items"] = std::move(items);
    }
    return json;
}

// There is one row per quotation, so a later attempt replaces the time and limit of the earlier
// one. False means the doubt was not recorded.
bool markInvoiceInDoubt(int32_t id, int64_t sentAt, int64_t limitSeconds) {
    CachedStatement statement(mainDb(), "INSERT OR REPLACE INTO facturasdudosas "
                                        "(idcotizacion,enviada,limite) VALUES (?,?,?)");
    statement.bind(1, id);
    statement.bindInt64(2, sentAt);
    statement.bindInt64(3, limitSeconds);
    return statement.step() == SQLITE_DONE;
}

// Clearing an id that has no doubt recorded changes nothing.
void clearInvoiceInDoubt(int32_t id) {
    execStatementInt(mainDb(), "DELETE FROM facturasdudosas WHERE idcotizacion=?", id);
}

bool invoiceInDoubt(int32_t id) {
    CachedStatement statement(mainDb(), "SELECT 1 FROM facturasdudosas WHERE idcotizacion=?");
    statement.bind(1, id);
    return statement.step() == SQLITE_ROW;
}

// A read that fails ends the list early and looks like a shorter list.
std::vector<int32_t> invoicesInDoubt() {
    CachedStatement statement(mainDb(),
                              "SELECT idcotizacion FROM facturasdudosas ORDER BY idcotizacion");
    std::vector<int32_t> ids;
    while (statement.step() == SQLITE_ROW)
        ids.push_back(statement.columnInt(0));
    return ids;
}

// With enviada 1000 and limite 90 the answer is 1090. Rows from before these columns were added
// hold NULL in both, which COALESCE counts as 0, so they give 0, just like an id with no row: a
// deadline long past.
int64_t invoiceRequestDeadline(int32_t id) {
    CachedStatement statement(mainDb(),
                              "SELECT COALESCE(enviada,0)+COALESCE(limite,0) FROM facturasdudosas "
                              "WHERE idcotizacion=?");
    statement.bind(1, id);
    return statement.step() == SQLITE_ROW ? statement.columnInt64(0) : 0;
}

// 0 can mean "not adopted" because saveCotizacion records only service ids above 0 here.
int32_t adoptedIdOf(int32_t localId) {
    CachedStatement statement(mainDb(), "SELECT id FROM cotizacionesadoptadas WHERE idlocal=?");
    statement.bind(1, localId);
    return statement.step() == SQLITE_ROW ? statement.columnInt(0) : 0;
}
