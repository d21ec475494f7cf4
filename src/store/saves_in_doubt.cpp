/*
 * Matches quotations held by the service to local sends whose outcome is unknown. Each send in
 * doubt is a row of cotizacionesdudosas: the header fields plus a text key of its lines. The
 * searches narrow by save time in SQL, then compare header and lines in memory.
 * localCopyInDoubtFor brings them together: it gathers the sends and stored service copies that
 * match, checks that confusing them would make no difference, and pairs them by position. It
 * returns a local id and changes no rows itself.
 */
#include "store/saves_in_doubt.h"

#include "core/activity_log.h"
#include "store/database.h"
#include "store/quotation_store.h"

#include <json/value.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

namespace {

// The lines as the service keeps them from a send: item and quantity, in order.
std::string linesKey(const std::vector<CotizacionItem>& items) {
    // Two lines, 3 units of item 12 and 1 of item 7, give "12x3;7x1;". The same lines in another
    // order give another key, and no lines give an empty one. Stored rows hold this format and
    // lineCounts parses it, so the three must change together.
    std::string key;
    for (const auto& line : items)
        key += std::to_string(line.iditem) + "x" + std::to_string(line.cant) + ";";
    return key;
}

// How many lines and units a lines key holds.
std::pair<int64_t, int64_t> lineCounts(const std::string& key) {
    // "12x3;7x1;" gives {2, 4}: two lines, 3 + 1 units. A piece without its 'x' or closing ';'
    // ends the count, and what was counted before it stands.
    int64_t lines = 0, units = 0;
    for (size_t start = 0; start < key.size();) {
        const size_t end = key.find(';', start);
        const size_t times = key.find('x', start);
        if (end == std::string::npos || times == std::string::npos || times > end)
            break;
        ++lines;
        units += std::atoll(key.substr(times + 1, end - times - 1).c_str());
        start = end + 1;
    }
    return {lines, units};
}

bool sameHeader(const Cotizacion& quotation, const SentRecord& sent) {
    return quotation.fecha == sent.fecha && quotation.titulo == sent.titulo &&
           quotation.nombre == sent.nombre && quotation.numdoc == sent.numdoc;
}

bool sameAsSent(const Cotizacion& quotation, const SentRecord& sent) {
    return sameHeader(quotation, sent) && linesKey(quotation.items) == sent.lines;
}

// The ids the query gives for a save time, in the query's fixed order.
std::vector<int32_t> idsSavedAt(const char* sql, int64_t fecha) {
    CachedStatement candidates(mainDb(), sql);
    candidates.bindInt64(1, fecha);
    std::vector<int32_t> ids;
    // Read to the end before returning, so that callers can run further queries for each id with
    // this one finished.
    while (candidates.step() == SQLITE_ROW)
        ids.push_back(candidates.columnInt(0));
    return ids;
}

std::vector<int32_t> sendsInDoubtAt(int64_t fecha) {
    return idsSavedAt("SELECT idlocal FROM cotizacionesdudosas WHERE fecha=? ORDER BY idlocal",
                      fecha);
}

std::string idList(const std::vector<int32_t>& ids) {
    std::string text;
    for (const int32_t id : ids)
        text += (text.empty() ? "" : ", ") + std::to_string(id);
    return text;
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
    // Local quotations have negative ids, so the check on the id keeps one saved only here from
    // passing as its own copy on the service.
    return service.id > 0 && sameAsSent(service, sent);
}

bool mayBeServiceCopyOf(const Cotizacion& entry, const SentRecord& sent) {
    if (entry.id <= 0 || !sameHeader(entry, sent))
        return false;
    // An entry without counts (0) leaves it to the lines.
    const auto [lines, units] = lineCounts(sent.lines);
    // For a key of "12x3;7x1;", an entry with lineas 2 and nitems 4 may be the one, and so may one
    // with both at 0; nitems 5 rules it out.
    return (entry.lineas == 0 || entry.lineas == lines) &&
           (entry.nitems == 0 || entry.nitems == units);
}

bool mayBeCopyOfASendInDoubt(const Cotizacion& entry) {
    for (const int32_t localId : sendsInDoubtAt(entry.fecha))
        if (const auto sent = sentInDoubt(localId); sent && mayBeServiceCopyOf(entry, *sent))
            return true;
    return false;
}

bool markSaveInDoubt(const Cotizacion& sent) {
    CachedStatement statement(mainDb(),
                              "INSERT OR REPLACE INTO cotizacionesdudosas "
                              "(idlocal,fecha,titulo,nombre,numdoc,lineas) VALUES (?,?,?,?,?,?)");
    // The id of the quotation sent is its local one, under which sentInDoubt and clearSaveInDoubt
    // look for the row.
    statement.bind(1, sent.id);
    statement.bindInt64(2, sent.fecha);
    statement.bind(3, sent.titulo);
    statement.bind(4, sent.nombre);
    statement.bind(5, sent.numdoc);
    statement.bind(6, linesKey(sent.items));
    return statement.step() == SQLITE_DONE;
}

void clearSaveInDoubt(int32_t localId) {
    execStatementInt(mainDb(), "DELETE FROM cotizacionesdudosas WHERE idlocal=?", localId);
}

std::vector<int32_t> storedServiceCopies(const SentRecord& sent) {
    std::vector<int32_t> copies;
    // An entry of the list, stored without its lines, cannot say.
    for (const int32_t id : idsSavedAt(
             "SELECT id FROM cotizaciones WHERE fecha=? AND incompleta=0 ORDER BY id", sent.fecha))
        if (isServiceCopyOf(loadCotizacion(id), sent))
            copies.push_back(id);
    return copies;
}

std::vector<int32_t> sendsInDoubtMatching(const Cotizacion& service) {
    std::vector<int32_t> matching;
    if (service.id <= 0)
        return matching;
    for (const int32_t localId : sendsInDoubtAt(service.fecha))
        if (const auto sent = sentInDoubt(localId); sent && isServiceCopyOf(service, *sent))
            matching.push_back(localId);
    return matching;
}

bool isTakenByAnother(int32_t id, int32_t localId) {
    CachedStatement statement(mainDb(),
                              "SELECT 1 FROM cotizacionesadoptadas WHERE id=? AND idlocal<>?");
    // With localId 0, which no local quotation has, an adoption by any of them counts;
    // localCopyInDoubtFor asks it that way.
    statement.bind(1, id);
    statement.bind(2, localId);
    return statement.step() == SQLITE_ROW;
}

void inSaveOrder(std::vector<int32_t>& localIds) {
    // Local ids are negative and count down, so descending order is save order: -5, -3, -4 becomes
    // -3, -4, -5.
    std::sort(localIds.begin(), localIds.end(), std::greater<>());
}

bool alikeInWhatIsSent(const std::vector<Cotizacion>& copies, const std::vector<int32_t>& sends) {
    std::vector<Json::Value> sentForms;
    const auto sentForm = [](const Cotizacion& quotation) {
        Json::Value form = cotizacionToJson(quotation);
        // The id differs between a local copy and the service's even when all else is equal, so it
        // must not take part in the comparison.
        form.removeMember("id");
        return form;
    };
    for (const Cotizacion& copy : copies)
        sentForms.push_back(sentForm(copy));
    for (const int32_t localId : sends)
        if (cotizacionExists(localId))
            sentForms.push_back(sentForm(loadCotizacion(localId)));
    // With no forms at all the result is true, and front() is not reached, since the lambda runs
    // only for an element.
    return std::all_of(sentForms.begin(), sentForms.end(),
                       [&](const Json::Value& form) { return form == sentForms.front(); });
}

int32_t localCopyInDoubtFor(const Cotizacion& service) {
    // A copy some local quotation took already is that one's.
    if (service.id <= 0 || isTakenByAnother(service.id, 0))
        return 0;
    std::vector<int32_t> sends = sendsInDoubtMatching(service);
    if (sends.empty())
        return 0;
    inSaveOrder(sends);
    std::vector<Cotizacion> copies{service};
    // Every send here matched the same service quotation in header and lines, so the record of the
    // first finds the copies for all of them. The service's own quotation is already in the list,
    // stored or not, and must not enter twice or the ranks below would shift.
    for (const int32_t id : storedServiceCopies(*sentInDoubt(sends.front())))
        if (id != service.id && !isTakenByAnother(id, 0))
            copies.push_back(loadCotizacion(id));
    std::sort(copies.begin(), copies.end(),
              [](const Cotizacion& a, const Cotizacion& b) { return a.id < b.id; });
    // One send and one copy need no comparison here: a local change made since the send is caught
    // by the last check. With more on either side, a single difference in any sent field stops the
    // pairing.
    if ((sends.size() > 1 || copies.size() > 1) && !alikeInWhatIsSent(copies, sends)) {
        // Several sends: the log names the service's quotation and lists the local ids. One send
        // with several copies: it names the local quotation and lists the service's ids.
        if (sends.size() > 1) {
            logAmbiguousCopy("La cotización " + std::to_string(service.id) + " del servidor",
                             sends);
        } else {
            std::vector<int32_t> ids;
            for (const Cotizacion& copy : copies)
                ids.push_back(copy.id);
            logAmbiguousCopy("La cotización " + std::to_string(sends.front()), ids);
        }
        return 0;
    }
    // Alike: paired one to one, in the order they were saved and arrived.
    const auto rank = static_cast<size_t>(
        std::find_if(copies.begin(), copies.end(),
                     [&](const Cotizacion& copy) { return copy.id == service.id; }) -
        copies.begin());
    // With sends -3, -4 and copies 901, 902, 903, quotation 901 has rank 0 and goes to -3, 902
    // goes to -4, and 903 has no send left, so it is nobody's copy.
    if (rank >= sends.size())
        return 0;
    const int32_t localId = sends[rank];
    // Never stored (the program ended during the send), or stored as it was sent.
    const auto sent = sentInDoubt(localId);
    // The stored local quotation is compared with the record of its send, not with the service's
    // copy, to tell whether it was edited here afterwards. An edited one gives 0 and stays.
    if (sent && (!cotizacionExists(localId) || sameAsSent(loadCotizacion(localId), *sent)))
        return localId;
    return 0;
}

void logFoundOnService(int32_t localId, int32_t id) {
    logMessage("La cotización " + std::to_string(localId) + " ya estaba en el servicio como " +
               std::to_string(id) + "\r\n");
}

void logAmbiguousCopy(const std::string& what, const std::vector<int32_t>& ids) {
    logMessage(what + " coincide con varias cotizaciones (" + idList(ids) +
               "): no se toma ninguna por otra; las de este equipo quedan aquí\r\n");
}
