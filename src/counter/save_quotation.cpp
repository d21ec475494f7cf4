#include "counter/save_quotation.h"

#include "core/activity_log.h"
#include "core/disk_health.h"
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

// Where a quotation whose last send may have arrived stands: the id of its copy on the
// service, 0 when it is known not to be there, nothing when the service could not say.
std::optional<int32_t> findServiceCopy(const SentRecord& sent) {
    if (const int32_t stored = storedServiceCopy(sent))
        return stored;
    // Not announced yet, or the announcement not fetched: the service's own list decides.
    return findCotizacionOnService(
        [&](const Cotizacion& service) { return isServiceCopyOf(service, sent); });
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

// A quotation changed or invoiced at another counter since this editor opened it is saved
// over only when the person says so.
bool mayOverwrite(int32_t id, const Cotizacion* opened, const CounterDesk& desk) {
    if (!opened || opened->id == 0 || id <= 0 || !cotizacionExists(id))
        return true;
    const Cotizacion stored = loadCotizacion(id);
    if (sameWork(*opened, stored))
        return true;
    const std::string number = std::to_string(id);
    const std::string question =
        stored.idfactura != 0 && opened->idfactura == 0
            ? "La cotización " + number +
                  " fue facturada después de que la abrió aquí.\n\n"
                  "¿Guardarla de todos modos con lo que muestra este editor?"
            : "La cotización " + number +
                  " fue modificada en otro mostrador después de que la abrió aquí.\n\n"
                  "¿Guardarla de todos modos con lo que muestra este editor? Los cambios hechos "
                  "en el otro mostrador se perderán.";
    if (desk.prompts.confirm("Cotización modificada", question))
        return true;
    logMessage("La cotización " + number + " no se guardó: cambió en otro mostrador\r\n");
    return false;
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
    if (!mayOverwrite(quotation.id, contents.opened, desk))
        return false;
    desk.identities.assign(quotation, now);
    readHeader(quotation, contents.header);

    const std::vector<CotizacionItem> previous = std::move(quotation.items);
    quotation.items.clear();
    for (const auto& row : contents.rows)
        quotation.items.push_back(lineFor(row, quotation.tipocobro, previous));

    const int32_t localId = quotation.id < 0 ? quotation.id : 0;
    bool send = true;
    if (const auto sent = localId != 0 ? sentInDoubt(localId) : std::nullopt) {
        const std::optional<int32_t> copy = findServiceCopy(*sent);
        if (copy && *copy > 0) {
            // The service holds the earlier send: this save replaces that copy.
            logFoundOnService(localId, *copy);
            quotation.id = *copy;
        } else if (copy) {
            clearSaveInDoubt(localId);
        } else {
            send = false; // not known whether it arrived: a second send could make two
        }
    }
    // Before it goes out: a lost answer, or an end of the program meanwhile, leaves the doubt.
    if (send && quotation.id < 0)
        markSaveInDoubt(quotation);
    if (!send || !uploadCotizacion(quotation))
        logMessage("Error guardando la cotización Online\r\n");
    quotation.incompleta = 0;
    const bool sentNow = localId != 0 && quotation.id > 0;
    // Not written: the list and the editors keep the numbers the store still has.
    const DiskRefusalWatch disk;
    if (!saveCotizacion(quotation, 0, sentNow ? localId : 0)) {
        if (sentNow) {
            // The service holds it: the next save must find that copy, not send another.
            quotation.id = localId;
            markSaveInDoubt(quotation);
        }
        tellNotStored(disk, desk);
        return false;
    }
    if (contents.opened)
        *contents.opened = quotation;
    if (contents.earlierPrices)
        contents.earlierPrices->byItem.clear();
    if (sentNow && desk.renumberQuotation)
        desk.renumberQuotation(localId, quotation.id);
    if (desk.refreshQuotationRow)
        desk.refreshQuotationRow(quotation.id);
    return true;
}
