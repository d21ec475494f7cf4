#include "counter/save_quotation.h"

#include "core/activity_log.h"
#include "core/disk_health.h"
#include "counter/held_request.h"
#include "quote/catalogue_lines.h"
#include "quote/working_quotation.h"
#include "store/catalog_store.h"
#include "store/quotation_store.h"
#include "store/saves_in_doubt.h"
#include "sync/entity_refresh.h"
#include "sync/quotation_upload.h"

#include <algorithm>
#include <optional>
#include <tuple>

namespace {

// A line whose item left the catalogue while the editor was open keeps what the customer was
// shown: a catalogue change never empties or drops it.
CotizacionItem lineFor(const LineQuantity& row, int32_t tipocobro,
                       const std::vector<CotizacionItem>& previous) {
    const auto shown = std::find_if(previous.begin(), previous.end(),
                                    [&](const auto& line) { return line.iditem == row.iditem; });
    if (shown == previous.end())
        return makeLine(row.iditem, row.cant, tipocobro);
    CotizacionItem line = *shown;
    line.cant = row.cant;
    if (findItem(row.iditem) < 0)
        logMessage("El item " + std::to_string(row.iditem) +
                   " ya no está en el catálogo: la línea conserva su código, título y "
                   "precio.\r\n");
    return currentLine(line, tipocobro);
}

// Where a quotation whose last send may have arrived stands.
struct ServiceCopy {
    enum class State {
        Unknown,   // the service could not say
        Absent,    // the send did not arrive
        Found,     // the service holds it as id
        Ambiguous, // more than one quotation could be it: none is taken
    };
    State state = State::Unknown;
    int32_t id = 0;
};

ServiceCopy findServiceCopy(int32_t localId, const SentRecord& sent) {
    std::vector<Cotizacion> copies;
    for (const int32_t id : storedServiceCopies(sent))
        copies.push_back(loadCotizacion(id));
    if (copies.empty()) {
        // Not announced yet, or the announcement not fetched: the service's own list names
        // the candidates, and each one's lines decide.
        const auto candidates = findCotizacionesOnService(
            [&](const Cotizacion& entry) { return mayBeServiceCopyOf(entry, sent); });
        if (!candidates)
            return {};
        for (const int32_t id : *candidates) {
            auto whole = readCotizacionOnService(id);
            if (!whole)
                return {};
            if (isServiceCopyOf(*whole, sent))
                copies.push_back(std::move(*whole));
        }
    }
    if (copies.empty())
        return {ServiceCopy::State::Absent, 0};
    std::vector<int32_t> ids;
    for (const Cotizacion& copy : copies)
        ids.push_back(copy.id);
    // Another send in doubt, from this machine, may be the same quotation too.
    std::vector<int32_t> sends = sendsInDoubtMatching(copies.front());
    std::erase(sends, localId);
    if (copies.size() > 1) {
        logAmbiguousCopy("La cotización " + std::to_string(localId), ids);
        return {ServiceCopy::State::Ambiguous, 0};
    }
    if (!sends.empty()) {
        sends.push_back(localId);
        logAmbiguousCopy("La cotización " + std::to_string(ids.front()) + " del servidor", sends);
        return {ServiceCopy::State::Ambiguous, 0};
    }
    return {ServiceCopy::State::Found, ids.front()};
}

// What a person edits of a quotation, as another counter's save would change it. The service's
// totals are left out (its echo of this counter's own save brings them), and so are the lines
// of a quotation known only from the service's list, which come without them.
bool sameWork(const Cotizacion& a, const Cotizacion& b) {
    const auto header = [](const Cotizacion& c) {
        return std::tie(c.titulo, c.nombre, c.numdoc, c.tipodoc, c.tiporesponsable, c.direccion,
                        c.dataextra, c.tipocobro, c.reservado, c.idfactura);
    };
    if (header(a) != header(b))
        return false;
    if (a.incompleta != 0 || b.incompleta != 0)
        return true;
    return std::equal(a.items.begin(), a.items.end(), b.items.begin(), b.items.end(),
                      [](const CotizacionItem& x, const CotizacionItem& y) {
                          return x.iditem == y.iditem && x.cant == y.cant;
                      });
}

enum class SaveOver { Yes, AsNew, No };

// A quotation changed at another counter since this editor opened it is saved over only when
// the person says so. An invoiced one never is: the editor's work may become a new quotation.
SaveOver mayOverwrite(int32_t id, const Cotizacion* opened, const CounterDesk& desk) {
    if (id <= 0 || !cotizacionExists(id))
        return SaveOver::Yes;
    const Cotizacion stored = loadCotizacion(id);
    const std::string number = std::to_string(id);
    if (stored.idfactura != 0) {
        if (desk.prompts.confirm("Cotización modificada",
                                 "La cotización " + number +
                                     " fue facturada después de que la abrió aquí.\n\n"
                                     "¿Guardar lo que hizo como una cotización nueva?"))
            return SaveOver::AsNew;
        logMessage("La cotización " + number + " no se guardó: fue facturada\r\n");
        return SaveOver::No;
    }
    if (!opened || opened->id == 0 || sameWork(*opened, stored))
        return SaveOver::Yes;
    if (desk.prompts.confirm("Cotización modificada",
                             "La cotización " + number +
                                 " fue modificada en otro mostrador después de que la abrió "
                                 "aquí.\n\n¿Guardarla de todos modos con lo que muestra este "
                                 "editor? Los cambios hechos en el otro mostrador se perderán."))
        return SaveOver::Yes;
    logMessage("La cotización " + number + " no se guardó: cambió en otro mostrador\r\n");
    return SaveOver::No;
}

// A save the store did not take: the editor keeps the work, and the person is told why.
void tellNotStored(const DiskRefusalWatch& disk, const CounterDesk& desk) {
    std::string text = "No se pudo guardar la cotización en este equipo. Vuelva a intentar.";
    if (disk.refused() && lastDiskRefusalOnThisThread() == DiskFull)
        text = "No hay espacio en el disco para guardar la cotización. Libere espacio y vuelva a "
               "intentar.";
    else if (disk.refused())
        text = "No se pudo escribir en el disco para guardar la cotización. Revise el disco y "
               "vuelva a intentar.";
    desk.prompts.message("Info", text, PromptIcon::Warning);
}

} // namespace

bool saveQuotation(Cotizacion& quotation, const EditorContents& contents, int64_t now,
                   const CounterDesk& desk) {
    // The worker found the service's copy of this local quotation, and the window has not yet
    // renumbered this editor: the save goes to that copy, never out as a second new one.
    const int32_t adoptedFrom = quotation.id < 0 && adoptedIdOf(quotation.id) ? quotation.id : 0;
    if (adoptedFrom)
        quotation.id = adoptedIdOf(adoptedFrom);
    switch (mayOverwrite(quotation.id, contents.opened, desk)) {
    case SaveOver::Yes:
        break;
    case SaveOver::AsNew:
        // The invoiced one and its number stay as they are; the new one has no totals from the
        // service yet, as any new quotation.
        quotation.id = 0;
        quotation.idfactura = 0;
        quotation.snfactura.clear();
        quotation.importe = 0;
        quotation.nitems = 0;
        quotation.lineas = 0;
        break;
    case SaveOver::No:
        return false;
    }
    desk.identities.assign(quotation, now);
    readHeader(quotation, contents.header);

    const std::vector<CotizacionItem> previous = std::move(quotation.items);
    quotation.items.clear();
    for (const auto& row : contents.rows)
        quotation.items.push_back(lineFor(row, quotation.tipocobro, previous));

    const int32_t localId = quotation.id < 0 ? quotation.id : 0;
    bool send = true;
    if (const auto sent = localId != 0 ? sentInDoubt(localId) : std::nullopt) {
        const ServiceCopy copy = findServiceCopy(localId, *sent);
        switch (copy.state) {
        case ServiceCopy::State::Found:
            // The service holds the earlier send: this save replaces that copy.
            logFoundOnService(localId, copy.id);
            quotation.id = copy.id;
            break;
        case ServiceCopy::State::Absent:
            clearSaveInDoubt(localId);
            break;
        case ServiceCopy::State::Unknown:   // a second send could make two
        case ServiceCopy::State::Ambiguous: // a send over the wrong one would replace a sale
            send = false;
            break;
        }
    }
    // Before it goes out: a lost answer, or an end of the program meanwhile, leaves the doubt.
    // Without it on record nothing goes out: a lost answer would bring a second copy.
    bool doubtNotRecorded = false;
    if (send && quotation.id < 0 && !markSaveInDoubt(quotation)) {
        send = false;
        doubtNotRecorded = true;
    }
    if (!send || !uploadCotizacion(quotation))
        logMessage("Error guardando la cotización Online\r\n");
    quotation.incompleta = 0;
    const bool sentNow = localId != 0 && quotation.id > 0;
    figureFromLines(quotation);
    // Not written: the list and the editors keep the numbers the store still has.
    const DiskRefusalWatch disk;
    if (!saveCotizacion(quotation, 0, sentNow ? localId : 0)) {
        if (sentNow) {
            // The service holds it: the next save must find that copy, not send another.
            quotation.id = localId;
            if (!markSaveInDoubt(quotation))
                logMessage("La cotización " + std::to_string(localId) +
                           " llegó al servidor pero no se pudo anotar aquí\r\n");
        }
        // One box: a store that cannot write says so, whatever else it refused.
        tellNotStored(disk, desk);
        return false;
    }
    if (doubtNotRecorded)
        tellRequestHeld(desk, HeldRequest::Save, HoldCause::DoubtNotRecorded);
    if (contents.opened)
        *contents.opened = quotation;
    if (contents.earlierPrices)
        contents.earlierPrices->byItem.clear();
    if (sentNow && desk.renumberQuotation)
        desk.renumberQuotation(localId, quotation.id);
    if (adoptedFrom && desk.renumberQuotation)
        desk.renumberQuotation(adoptedFrom, quotation.id);
    if (desk.refreshQuotationRow)
        desk.refreshQuotationRow(quotation.id);
    return true;
}
