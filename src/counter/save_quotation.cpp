#include "counter/save_quotation.h"

#include "core/activity_log.h"
#include "quote/working_quotation.h"
#include "store/catalog_store.h"
#include "store/quotation_store.h"
#include "sync/quotation_upload.h"

namespace {

// A line whose item left the catalogue while the editor was open keeps what the customer was
// shown: a catalogue change never empties or drops it.
CotizacionItem lineFor(const LineQuantity& row, int32_t tipocobro,
                       const std::vector<CotizacionItem>& previous) {
    if (findItem(row.iditem) >= 0)
        return makeLine(row.iditem, row.cant, tipocobro);
    for (const auto& line : previous) {
        if (line.iditem == row.iditem) {
            logMessage("El item " + std::to_string(row.iditem) +
                       " ya no está en el catálogo: la línea conserva su código, título y "
                       "precio.\r\n");
            CotizacionItem kept = line;
            kept.cant = row.cant;
            return kept;
        }
    }
    return makeLine(row.iditem, row.cant, tipocobro);
}

} // namespace

void saveQuotation(Cotizacion& quotation, const EditorContents& contents, int64_t now,
                   const CounterDesk& desk) {
    desk.identities.assign(quotation, now);
    readHeader(quotation, contents.header);

    const std::vector<CotizacionItem> previous = std::move(quotation.items);
    quotation.items.clear();
    for (const auto& row : contents.rows)
        quotation.items.push_back(lineFor(row, quotation.tipocobro, previous));

    const int32_t localId = quotation.id < 0 ? quotation.id : 0;
    if (!uploadCotizacion(quotation))
        logMessage("Error guardando la cotización Online\r\n");
    quotation.incompleta = 0;
    const bool sentNow = localId != 0 && quotation.id > 0;
    saveCotizacion(quotation, 0, sentNow ? localId : 0);
    if (sentNow && desk.renumberQuotation)
        desk.renumberQuotation(localId, quotation.id);
    if (desk.refreshQuotationRow)
        desk.refreshQuotationRow(quotation.id);
}
