#include "store/saves_in_doubt.h"

#include "core/activity_log.h"
#include "store/database.h"
#include "store/quotation_store.h"

namespace {

// The lines as the service keeps them from a send: item and quantity, in order.
std::string linesKey(const std::vector<CotizacionItem>& items) {
    std::string key;
    for (const auto& line : items)
        key += std::to_string(line.iditem) + "x" + std::to_string(line.cant) + ";";
    return key;
}

bool sameHeader(const Cotizacion& quotation, const SentRecord& sent) {
    return quotation.fecha == sent.fecha && quotation.titulo == sent.titulo &&
           quotation.nombre == sent.nombre && quotation.numdoc == sent.numdoc;
}

bool sameAsSent(const Cotizacion& quotation, const SentRecord& sent) {
    return sameHeader(quotation, sent) && linesKey(quotation.items) == sent.lines;
}

// The ids the query gives for a save time.
std::vector<int32_t> idsSavedAt(const char* sql, int64_t fecha) {
    CachedStatement candidates(mainDb(), sql);
    candidates.bindInt64(1, fecha);
    std::vector<int32_t> ids;
    while (candidates.step() == SQLITE_ROW)
        ids.push_back(candidates.columnInt(0));
    return ids;
}

} // namespace

std::optional<SentRecord> sentInDoubt(int32_t localId) {
    CachedStatement statement(
        mainDb(),
        "SELECT fecha,titulo,nombre,numdoc,lineas FROM cotizacionesdudosas WHERE idlocal=?");
    statement.bind(1, localId);
    if (statement.step() != SQLITE_ROW)
        return std::nullopt;
    return SentRecord{statement.columnInt64(0), statement.columnText(1), statement.columnText(2),
                      statement.columnText(3), statement.columnText(4)};
}

bool isServiceCopyOf(const Cotizacion& service, const SentRecord& sent) {
    return service.id > 0 &&
           (service.items.empty() ? sameHeader(service, sent) : sameAsSent(service, sent));
}

void markSaveInDoubt(const Cotizacion& sent) {
    CachedStatement statement(mainDb(),
                              "INSERT OR REPLACE INTO cotizacionesdudosas "
                              "(idlocal,fecha,titulo,nombre,numdoc,lineas) VALUES (?,?,?,?,?,?)");
    statement.bind(1, sent.id);
    statement.bindInt64(2, sent.fecha);
    statement.bind(3, sent.titulo);
    statement.bind(4, sent.nombre);
    statement.bind(5, sent.numdoc);
    statement.bind(6, linesKey(sent.items));
    statement.step();
}

void clearSaveInDoubt(int32_t localId) {
    execStatementInt(mainDb(), "DELETE FROM cotizacionesdudosas WHERE idlocal=?", localId);
}

bool saveInDoubt(int32_t localId) {
    return sentInDoubt(localId).has_value();
}

int32_t storedServiceCopy(const SentRecord& sent) {
    for (const int32_t id : idsSavedAt("SELECT id FROM cotizaciones WHERE fecha=?", sent.fecha))
        if (isServiceCopyOf(loadCotizacion(id), sent))
            return id;
    return 0;
}

int32_t localCopyInDoubtFor(const Cotizacion& service) {
    if (service.id <= 0)
        return 0;
    for (const int32_t localId :
         idsSavedAt("SELECT idlocal FROM cotizacionesdudosas WHERE fecha=?", service.fecha)) {
        const auto sent = sentInDoubt(localId);
        if (!sent || !isServiceCopyOf(service, *sent))
            continue;
        // Never stored (the program ended during the send), or stored as it was sent.
        if (!cotizacionExists(localId) || sameAsSent(loadCotizacion(localId), *sent))
            return localId;
    }
    return 0;
}

void logFoundOnService(int32_t localId, int32_t id) {
    logMessage("La cotización " + std::to_string(localId) + " ya estaba en el servicio como " +
               std::to_string(id) + "\r\n");
}
