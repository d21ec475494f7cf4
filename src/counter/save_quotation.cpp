#include "counter/save_quotation.h"

#include "core/activity_log.h"
#include "core/disk_health.h"
#include "counter/held_request.h"
#include "counter/save_decision.h"
#include "quote/catalogue_lines.h"
#include "quote/working_quotation.h"
#include "store/catalog_store.h"
#include "store/quotation_store.h"
#include "store/saves_in_doubt.h"
#include "store/unsent_changes.h"
#include "sync/entity_refresh.h"
#include "sync/quotation_upload.h"

#include <algorithm>
#include <optional>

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

// What the service holds of the earlier send of a local quotation, when that send is in
// doubt. Only reads: the store, and the service's list and quotations.
EarlierSend readEarlierSend(int32_t localId) {
    EarlierSend earlier;
    const auto sent = sentInDoubt(localId);
    if (!sent)
        return earlier;
    earlier.inDoubt = true;
    // A copy another local quotation already took is that one's, never this one's.
    const auto untaken = [&](std::vector<Cotizacion>& copies) {
        std::erase_if(copies,
                      [&](const Cotizacion& copy) { return isTakenByAnother(copy.id, localId); });
    };
    std::vector<Cotizacion> copies;
    for (const int32_t id : storedServiceCopies(*sent))
        copies.push_back(loadCotizacion(id));
    untaken(copies);
    // Not announced yet, or the announcement not fetched, or fewer stored than there are sends
    // like this one: the service's own list names the candidates, and each one's lines decide.
    if (copies.empty() || copies.size() < sendsInDoubtMatching(copies.front()).size()) {
        const auto candidates = findCotizacionesOnService(
            [&](const Cotizacion& entry) { return mayBeServiceCopyOf(entry, *sent); });
        if (!candidates)
            return earlier;
        copies.clear();
        for (const int32_t id : *candidates) {
            auto whole = readCotizacionOnService(id);
            if (!whole)
                return earlier;
            if (isServiceCopyOf(*whole, *sent))
                copies.push_back(std::move(*whole));
        }
        untaken(copies);
    }
    earlier.serviceSaid = true;
    std::sort(copies.begin(), copies.end(),
              [](const Cotizacion& a, const Cotizacion& b) { return a.id < b.id; });
    if (copies.empty())
        return earlier;
    for (const Cotizacion& copy : copies)
        earlier.copies.push_back(copy.id);
    // Another send in doubt, from this machine, may be the same quotation too.
    earlier.sends = sendsInDoubtMatching(copies.front());
    if (std::find(earlier.sends.begin(), earlier.sends.end(), localId) == earlier.sends.end())
        earlier.sends.push_back(localId);
    inSaveOrder(earlier.sends);
    earlier.alike = alikeInWhatIsSent(copies, earlier.sends);
    if (!earlier.alike && earlier.copies.size() > 1)
        logAmbiguousCopy("La cotización " + std::to_string(localId), earlier.copies);
    else if (!earlier.alike && earlier.sends.size() > 1)
        logAmbiguousCopy("La cotización " + std::to_string(earlier.copies.front()) +
                             " del servidor",
                         earlier.sends);
    return earlier;
}

// What a person edits of a quotation, as another counter's save would change it.
bool sameWork(const Cotizacion& a, const Cotizacion& b) {
    return sameWork(workPrint(a), workPrint(b));
}

std::string idList(const std::vector<int32_t>& ids) {
    std::string text;
    for (const int32_t id : ids)
        text += (text.empty() ? "" : ", ") + std::to_string(id);
    return text;
}

// Everything a save needs to know, read once before anything is decided.
SaveFacts readSaveFacts(const Cotizacion& quotation, const Cotizacion* opened) {
    SaveFacts facts;
    facts.id = quotation.id;
    std::optional<UnsentChange> change;
    if (quotation.id < 0) {
        facts.adoptedId = adoptedIdOf(quotation.id);
        if (facts.adoptedId == 0 && (change = unsentChangeOf(quotation.id)))
            facts.changeOf = change->id;
    }
    const int32_t target = facts.target();
    if (target > 0 && cotizacionExists(target)) {
        Cotizacion stored = loadCotizacion(target);
        // Known only from the service's list, its lines cannot show a change made meanwhile
        // at another counter: the service's whole copy can. Unreachable, the send fails too.
        if (change && stored.incompleta != 0)
            if (auto whole = readCotizacionOnService(target))
                stored = std::move(*whole);
        facts.storedInvoice = stored.idfactura;
        facts.storedInvoiceNumber = stored.snfactura;
        facts.storedWork = workPrint(stored);
        if (change) {
            // Changed since the work was kept, unless by this very work, arrived after all.
            facts.changedElsewhere = !sameWork(change->base, facts.storedWork) &&
                                     !(opened && sameWork(workPrint(*opened), facts.storedWork));
        } else {
            facts.changedElsewhere = opened && opened->id != 0 && !sameWork(*opened, stored);
        }
    }
    if (target < 0)
        facts.earlier = readEarlierSend(target);
    return facts;
}

// Asks the question the decision needs; the answer is noted and, for a No that keeps the
// quotation as it is, logged.
void ask(SaveQuestion question, const SaveFacts& facts, SaveAnswers& answers,
         const CounterDesk& desk) {
    const int32_t target = facts.target();
    const std::string number = std::to_string(target);
    switch (question) {
    case SaveQuestion::InvoicedElsewhere:
        answers.saveAsNew = desk.prompts.confirm(
            "Cotización modificada", "La cotización " + number +
                                         " fue facturada después de que la abrió aquí.\n\n"
                                         "¿Guardar lo que hizo como una cotización nueva?");
        if (!*answers.saveAsNew)
            logMessage("La cotización " + number + " no se guardó: fue facturada\r\n");
        return;
    case SaveQuestion::ChangedElsewhere:
        answers.overwrite = desk.prompts.confirm(
            "Cotización modificada",
            "La cotización " + number +
                " fue modificada en otro mostrador después de que la abrió aquí.\n\n¿Guardarla "
                "de todos modos con lo que muestra este editor? Los cambios hechos en el otro "
                "mostrador se perderán.");
        if (!*answers.overwrite)
            logMessage("La cotización " + number + " no se guardó: cambió en otro mostrador\r\n");
        return;
    case SaveQuestion::UnclearCopy:
        answers.sendAsNew = desk.prompts.confirm(
            "Cotización sin enviar",
            "Un envío anterior de la cotización " + number +
                " pudo llegar al servidor, pero coincide con varias cotizaciones distintas (" +
                idList(facts.earlier.copies) +
                ") y no se puede saber cuál es.\n\n¿Enviar lo que hizo como una cotización "
                "nueva? Si una de ellas ya es esta, quedará repetida.");
        if (!*answers.sendAsNew)
            logMessage("La cotización " + number + " queda sin enviar\r\n");
        return;
    case SaveQuestion::None:
        return;
    }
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

SaveResult actOnSave(Cotizacion& quotation, const EditorContents& contents, int64_t now,
                     const CounterDesk& desk, const SaveFacts& facts,
                     const SaveDecision& decision) {
    SaveResult result;
    if (!decision.store)
        return result;
    quotation.id = decision.sendAs;
    if (decision.asNew) {
        // The invoiced one and its number stay as they are; the new one has no totals from the
        // service yet, as any new quotation.
        result.invoicedId = facts.target();
        result.invoicedNumber = facts.storedInvoiceNumber;
        quotation.idfactura = 0;
        quotation.snfactura.clear();
        quotation.importe = 0;
        quotation.nitems = 0;
        quotation.lineas = 0;
    }
    desk.identities.assign(quotation, now);
    readHeader(quotation, contents.header);

    const std::vector<CotizacionItem> previous = std::move(quotation.items);
    quotation.items.clear();
    for (const auto& row : contents.rows)
        quotation.items.push_back(lineFor(row, quotation.tipocobro, previous));

    // The local quotation the work belongs to until the service holds it.
    const int32_t localId = quotation.id < 0 ? quotation.id : decision.localCopy;
    if (decision.dropDoubt)
        clearSaveInDoubt(localId);
    if (decision.dropChange)
        clearUnsentChange(localId);
    if (decision.localCopy != 0)
        logFoundOnService(decision.localCopy, quotation.id);
    // Before it goes out: a lost answer, or an end of the program meanwhile, leaves the doubt.
    // Without it on record nothing goes out: a lost answer would bring a second copy.
    bool send = decision.send;
    bool doubtNotRecorded = false;
    if (send && quotation.id < 0 && !markSaveInDoubt(quotation)) {
        send = false;
        doubtNotRecorded = true;
    }
    const bool sent = send && uploadCotizacion(quotation);
    std::optional<UnsentChange> keptAsChange;
    if (!sent) {
        logMessage("Error guardando la cotización Online\r\n");
        // Only an upload that arrived counts: the work stays here unsent, under its local id
        // (and its doubt), and goes out with the next save.
        if (localId != 0) {
            quotation.id = localId;
        } else if (decision.keepAsChangeOf != 0) {
            // Under a local id of its own, listed as unsent; its date stays the quotation's.
            const int64_t fecha = quotation.fecha;
            quotation.id = 0;
            desk.identities.assign(quotation, now);
            quotation.fecha = fecha;
            keptAsChange = UnsentChange{quotation.id, decision.keepAsChangeOf, facts.storedWork};
        }
    }
    quotation.incompleta = 0;
    const bool sentNow = sent && localId != 0 && quotation.id > 0;
    figureFromLines(quotation);
    // Not written: the list and the editors keep the numbers the store still has.
    const DiskRefusalWatch disk;
    const bool stored = keptAsChange ? saveUnsentChange(quotation, *keptAsChange)
                                     : saveCotizacion(quotation, 0, sentNow ? localId : 0);
    if (!stored) {
        if (keptAsChange)
            quotation.id = keptAsChange->id;
        if (sentNow) {
            // The service holds it: the next save must find that copy, not send another. An
            // unsent change finds it by its link, which the failed write left in place.
            quotation.id = localId;
            if (facts.changeOf == 0 && !markSaveInDoubt(quotation))
                logMessage("La cotización " + std::to_string(localId) +
                           " llegó al servidor pero no se pudo anotar aquí\r\n");
        }
        // One box: a store that cannot write says so, whatever else it refused.
        tellNotStored(disk, desk);
        return result;
    }
    result.stored = true;
    if (keptAsChange)
        logMessage("La cotización " + std::to_string(keptAsChange->id) +
                   " no se pudo enviar: lo que hizo queda sin enviar como la cotización " +
                   std::to_string(quotation.id) + "\r\n");
    if (doubtNotRecorded)
        tellRequestHeld(desk, HeldRequest::Save, HoldCause::DoubtNotRecorded);
    if (contents.opened)
        *contents.opened = quotation;
    if (contents.earlierPrices)
        contents.earlierPrices->byItem.clear();
    if (sentNow && desk.renumberQuotation)
        desk.renumberQuotation(localId, quotation.id);
    if (decision.renumberFrom != 0 && quotation.id > 0 && desk.renumberQuotation)
        desk.renumberQuotation(decision.renumberFrom, quotation.id);
    if (desk.refreshQuotationRow)
        desk.refreshQuotationRow(quotation.id);
    return result;
}

} // namespace

SaveResult saveQuotationWork(Cotizacion& quotation, const EditorContents& contents, int64_t now,
                             const CounterDesk& desk) {
    const SaveFacts facts = readSaveFacts(quotation, contents.opened);
    SaveAnswers answers;
    SaveDecision decision = decideSave(facts, answers);
    while (decision.ask != SaveQuestion::None) {
        ask(decision.ask, facts, answers, desk);
        decision = decideSave(facts, answers);
    }
    return actOnSave(quotation, contents, now, desk, facts, decision);
}

bool saveQuotation(Cotizacion& quotation, const EditorContents& contents, int64_t now,
                   const CounterDesk& desk) {
    return saveQuotationWork(quotation, contents, now, desk).stored;
}
