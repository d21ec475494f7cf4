/*
 * Keeps edits to service quotations that are still waiting to be sent, each under a local id.
 * workPrint reduces a quotation to comparable text, and the print of the service's copy is stored
 * beside the work as its base. serviceIdFor leads from a local id to the quotation its save goes
 * to, and unsentChangeArrivedIn recognises work the service already holds by comparing prints.
 */
#include "store/unsent_changes.h"

#include "store/database.h"
#include "store/quotation_store.h"

#include <vector>

namespace {

// Length before each field: no text a person types can run into the next one.
void addField(std::string& print, const std::string& field) {
    // "ab" then "c" gives "2:ab1:c", while "a" then "bc" gives "1:a2:bc"; plain joining would make
    // both "abc".
    print += std::to_string(field.size());
    print += ':';
    print += field;
}

} // namespace

WorkPrint workPrint(const Cotizacion& c) {
    WorkPrint print;
    // Prints are stored in cambiossinenviar and compared later with fresh ones, so adding,
    // removing or reordering a field here makes every stored base look changed.
    for (const std::string* field : {&c.titulo, &c.nombre, &c.numdoc, &c.tipodoc,
                                     &c.tiporesponsable, &c.direccion, &c.dataextra})
        addField(print.header, *field);
    for (const int32_t number : {c.tipocobro, c.reservado, c.idfactura})
        addField(print.header, std::to_string(number));
    for (const CotizacionItem& line : c.items)
        print.lines += std::to_string(line.iditem) + "x" + std::to_string(line.cant) + ";";
    print.whole = c.incompleta == 0;
    return print;
}

bool sameWork(const WorkPrint& a, const WorkPrint& b) {
    if (a.header != b.header)
        return false;
    return !a.whole || !b.whole || a.lines == b.lines;
}

bool saveUnsentChange(const Cotizacion& work, const UnsentChange& change) {
    sqlite3* db = mainDb();
    AtomicWrite write(db);
    {
        Statement record(db, "INSERT OR REPLACE INTO cambiossinenviar "
                             "(idlocal,id,cabecera,lineas,entera) VALUES (?,?,?,?,?)");
        record.bind(1, change.localId);
        record.bind(2, change.id);
        record.bind(3, change.base.header);
        record.bind(4, change.base.lines);
        record.bind(5, change.base.whole ? 1 : 0);
        // Leaving before write.commit() stores neither the change nor the work.
        if (record.step() != SQLITE_DONE)
            return false;
    }
    return saveCotizacion(work, 0) && write.commit();
}

std::optional<UnsentChange> unsentChangeOf(int32_t localId) {
    CachedStatement statement(
        mainDb(), "SELECT id,cabecera,lineas,entera FROM cambiossinenviar WHERE idlocal=?");
    statement.bind(1, localId);
    if (statement.step() != SQLITE_ROW)
        return std::nullopt;
    return UnsentChange{
        localId, statement.columnInt(0),
        WorkPrint{statement.columnText(1), statement.columnText(2), statement.columnInt(3) != 0}};
}

int32_t serviceIdFor(int32_t id) {
    if (id > 0)
        return id;
    // An adoption is asked first, so it wins over an unsent change recorded under the same local
    // id.
    if (const int32_t adopted = adoptedIdOf(id))
        return adopted;
    if (const auto change = unsentChangeOf(id))
        return change->id;
    return 0;
}

void clearUnsentChange(int32_t localId) {
    execStatementInt(mainDb(), "DELETE FROM cambiossinenviar WHERE idlocal=?", localId);
}

int32_t unsentChangeArrivedIn(const Cotizacion& service) {
    // A copy without its lines is turned away, because sameWork would then accept it on the header
    // alone and edited lines could pass as arrived.
    if (service.id <= 0 || service.incompleta != 0)
        return 0;
    std::vector<int32_t> localIds;
    {
        CachedStatement statement(
            mainDb(), "SELECT idlocal FROM cambiossinenviar WHERE id=? ORDER BY idlocal DESC");
        statement.bind(1, service.id);
        while (statement.step() == SQLITE_ROW)
            localIds.push_back(statement.columnInt(0));
    }
    const WorkPrint arrived = workPrint(service);
    // The work stored now is compared, not the base: the base is what the service had before the
    // change. Of several that match, the highest local id, the earliest saved, is returned.
    for (const int32_t localId : localIds)
        if (cotizacionExists(localId) && sameWork(workPrint(loadCotizacion(localId)), arrived))
            return localId;
    return 0;
}
