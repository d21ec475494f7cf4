#include "store/saves_in_doubt.h"

#include "store/database.h"
#include "store/quotation_store.h"

#include <optional>
#include <string>

namespace {

// The lines as the service keeps them from a send: item and quantity, in order.
std::string linesKey(const std::vector<CotizacionItem>& items) {
    std::string key;
    for (const auto& line : items)
        key += std::to_string(line.iditem) + "x" + std::to_string(line.cant) + ";";
    return key;
}

struct SentRecord {
    int64_t fecha = 0;
    std::string titulo, nombre, numdoc, lines;
};

std::optional<SentRecord> sentRecord(int32_t localId) {
    CachedStatement statement(
        mainDb(),
        "SELECT fecha,titulo,nombre,numdoc,lineas FROM cotizacionesdudosas WHERE idlocal=?");
    statement.bind(1, localId);
    if (statement.step() != SQLITE_ROW)
        return std::nullopt;
    return SentRecord{statement.columnInt64(0), statement.columnText(1), statement.columnText(2),
                      statement.columnText(3), statement.columnText(4)};
}

bool sameHeader(const Cotizacion& quotation, const SentRecord& sent) {
    return quotation.fecha == sent.fecha && quotation.titulo == sent.titulo &&
           quotation.nombre == sent.nombre && quotation.numdoc == sent.numdoc;
}

bool isCopyOf(const Cotizacion& service, const SentRecord& sent) {
    return sameHeader(service, sent) &&
           (service.items.empty() || linesKey(service.items) == sent.lines);
}

} // namespace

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
    return sentRecord(localId).has_value();
}

bool isServiceCopyOf(const Cotizacion& service, int32_t localId) {
    const auto sent = sentRecord(localId);
    return sent && service.id > 0 && isCopyOf(service, *sent);
}

int32_t storedServiceCopy(int32_t localId) {
    const auto sent = sentRecord(localId);
    if (!sent)
        return 0;
    CachedStatement candidates(mainDb(), "SELECT id FROM cotizaciones WHERE fecha=?");
    candidates.bindInt64(1, sent->fecha);
    std::vector<int32_t> ids;
    while (candidates.step() == SQLITE_ROW)
        ids.push_back(candidates.columnInt(0));
    for (const int32_t id : ids)
        if (isCopyOf(loadCotizacion(id), *sent))
            return id;
    return 0;
}

int32_t localCopyInDoubtFor(const Cotizacion& service) {
    if (service.id <= 0)
        return 0;
    CachedStatement candidates(mainDb(), "SELECT idlocal FROM cotizacionesdudosas WHERE fecha=?");
    candidates.bindInt64(1, service.fecha);
    std::vector<int32_t> ids;
    while (candidates.step() == SQLITE_ROW)
        ids.push_back(candidates.columnInt(0));
    for (const int32_t localId : ids) {
        const auto sent = sentRecord(localId);
        if (!sent || !isCopyOf(service, *sent))
            continue;
        // Never stored (the program ended during the send), or stored as it was sent.
        if (!cotizacionExists(localId))
            return localId;
        const Cotizacion local = loadCotizacion(localId);
        if (sameHeader(local, *sent) && linesKey(local.items) == sent->lines)
            return localId;
    }
    return 0;
}
