#include "counter/invoice.h"

#include "core/activity_log.h"
#include "core/task_queue.h"
#include "counter/documents.h"
#include "counter/held_request.h"
#include "counter/invoice_decision.h"
#include "counter/save_quotation.h"
#include "store/json_read.h"
#include "store/quotation_store.h"
#include "store/unsent_changes.h"
#include "sync/blocking_call.h"
#include "sync/http_transport.h"
#include "sync/invoice_doubts.h"
#include "sync/service_api.h"

#include <cstdio>

namespace {

// The first reason the quotation cannot be invoiced, or nullptr.
const char* refusal(const Cotizacion& quotation) {
    if (quotation.id <= 0)
        return "Es necesario estar conectado para poder facturar";
    if (quotation.items.empty())
        return "No se puede realizar una factura vacía";
    for (const auto& line : quotation.items) {
        if (line.preciou == 0)
            return "No se pueden facturar items sin precio";
        if (line.titulo.empty())
            return "No se pueden facturar items sin detalle";
    }
    return nullptr;
}

// Stores the invoiced quotation, shows it in the list and opens its PDF. The doubt goes only
// once the invoice is on record here: until then the service is asked again.
void recordInvoice(Cotizacion& quotation, const Cotizacion& invoiced, const CounterDesk& desk) {
    quotation = invoiced;
    if (saveCotizacion(quotation, 0))
        clearInvoiceInDoubt(quotation.id);
    else
        logMessage("La factura " + quotation.snfactura + " de la cotización " +
                   std::to_string(quotation.id) + " no se pudo guardar en este equipo\r\n");
    // The list shows the invoice number at once, not at the next reload.
    if (desk.refreshQuotationRow)
        desk.refreshQuotationRow(quotation.id);
    openInvoiceDocument(quotation.idfactura, quotation.snfactura, desk);
}

// What the service shows of the quotation's invoice after a request whose answer was lost,
// and its copy when it shows one.
struct LostInvoiceCheck {
    LostInvoice state = LostInvoice::Unknown;
    Cotizacion service;
};

LostInvoiceCheck askAboutLostInvoice(int32_t id, const CounterDesk& desk) {
    const std::string url = apiUrlWithId("getcotizacionid", id);
    HttpResponse response;
    runBlocking([&] { response = httpRequest(url); });
    const Json::Value answer = response.failed ? Json::Value() : parseResponse(response);
    LostInvoiceCheck check;
    check.service = cotizacionFromJson(answer);
    if (!answer.isObject() || check.service.id != id)
        return check;
    if (check.service.idfactura > 0) {
        check.state = LostInvoice::Shown;
        logMessage("La cotización " + std::to_string(id) + " ya tiene la factura " +
                   check.service.snfactura + "\r\n");
        return check;
    }
    // A slow service may still be working on the lost request; after its time bound, only
    // the person can say whether to invoice again: the doubt is never dropped unasked.
    check.state = invoiceRequestMayStillRun(id, deskNow(desk)) ? LostInvoice::MayStillBeRunning
                                                               : LostInvoice::NotShown;
    return check;
}

void tell(const CounterDesk& desk, const std::string& text,
          PromptOwner owner = PromptOwner::MainWindow) {
    desk.prompts.message("Info", text, PromptIcon::Information, owner);
}

InvoiceReply replyKind(const HttpResponse& response, const Json::Value& reply) {
    if (response.failed)
        return InvoiceReply::NoAnswer;
    if (isNotJsonMarker(reply))
        return InvoiceReply::NotJson;
    if (!reply.isObject())
        return InvoiceReply::WrongShape;
    if (readNumber(reply, "id") > 0)
        return InvoiceReply::Issued;
    // A gateway that gave up waiting speaks for itself, not for the service behind it, which
    // may have issued the invoice all the same.
    if (response.status == 502 || response.status == 504)
        return InvoiceReply::NoAnswer;
    return InvoiceReply::Refused;
}

} // namespace

InvoiceCheck checkForLostInvoice(Cotizacion& quotation, const CounterDesk& desk) {
    LostInvoiceCheck check = askAboutLostInvoice(quotation.id, desk);
    switch (check.state) {
    case LostInvoice::Shown:
        // What the service invoiced, not what this editor holds now: lines added since the
        // lost request were never sent.
        recordInvoice(quotation, check.service, desk);
        return InvoiceCheck::Invoiced;
    case LostInvoice::MayStillBeRunning:
        return InvoiceCheck::MayStillBeRunning;
    case LostInvoice::NotShown:
        return InvoiceCheck::NotInvoiced;
    case LostInvoice::Unknown:
        break;
    }
    return InvoiceCheck::Unknown;
}

InvoiceOutcome invoiceQuotation(Cotizacion& quotation, const EditorContents& contents, int64_t now,
                                const CounterDesk& desk) {
    if (!desk.prompts.confirm("Confirmación", "Está por generar un nuevo comprobate ¿Está seguro?"))
        return InvoiceOutcome::EditorStays;
    InvoiceFacts facts;
    // An earlier request may have issued the invoice, whatever opened this editor.
    LostInvoiceCheck lost;
    // A local quotation may be a change of one whose invoice is in doubt.
    if (const int32_t target = serviceIdFor(quotation.id); target > 0 && invoiceInDoubt(target)) {
        lost = askAboutLostInvoice(target, desk);
        facts.earlier = lost.state;
    }
    SaveResult saved;
    HttpResponse response;
    Json::Value reply;
    for (;;) {
        switch (decideInvoice(facts)) {
        case InvoiceStep::Save:
            saved = saveQuotationWork(quotation, contents, now, desk);
            facts.saved = saved.stored;
            facts.savedInPlaceOf = saved.invoicedId;
            facts.cannotInvoice = refusal(quotation) != nullptr;
            break;
        case InvoiceStep::AskInvoiceAgain:
            facts.invoiceAgain = desk.prompts.confirm(
                "Confirmación",
                "Un pedido de factura anterior de la cotización " + std::to_string(quotation.id) +
                    " no tuvo respuesta. El servidor no muestra ninguna factura para ella, pero "
                    "puede que exista.\n\n¿Facturarla de nuevo? Si la factura anterior existe, "
                    "habrá dos.");
            break;
        case InvoiceStep::AskInvoiceNew:
            facts.invoiceNewToo = desk.prompts.confirm(
                "Confirmación",
                "La cotización " + std::to_string(saved.invoicedId) + " ya fue facturada (" +
                    saved.invoicedNumber + ").\n\nLo que hizo se guardó como la cotización " +
                    std::to_string(quotation.id) + ". ¿Facturar también la cotización " +
                    std::to_string(quotation.id) + "?");
            if (!*facts.invoiceNewToo)
                logMessage("La cotización " + std::to_string(quotation.id) +
                           " se guardó sin facturar\r\n");
            break;
        case InvoiceStep::Send: {
            // Before the request goes out: an end of the program while it is under way leaves
            // the doubt. Without it on record nothing goes out: a lost answer could bring a
            // second invoice. Until its time bound is known (the window's requests have a
            // shorter one), the longest.
            const int64_t sentAt = deskNow(desk);
            if (!markInvoiceInDoubt(quotation.id, sentAt, transportLimits().totalTimeSeconds)) {
                facts.requestHeld = true;
                break;
            }
            logMessage("Facturando\n");
            const std::string url = apiUrlWithId("facturar", quotation.id);
            long limitSeconds = 0;
            runBlocking([&] {
                limitSeconds = requestTimeLimitSeconds();
                response = httpRequestOnce(url);
            });
            // The request's own bound: after it, the service can no longer be working on it.
            // Should this not be written, the longer one on record stands.
            markInvoiceInDoubt(quotation.id, sentAt, limitSeconds);
            if (response.failed) {
                if (desk.appendLogText)
                    desk.appendLogText(
                        "No se pudo conectar con el servidor, error de conexión.\r\n");
                response.body.clear();
            }
            reply = parseResponse(response);
            facts.reply = replyKind(response, reply);
            break;
        }
        case InvoiceStep::AskService:
            lost = askAboutLostInvoice(quotation.id, desk);
            facts.afterReply = lost.state;
            break;
        case InvoiceStep::RecordShown:
            // What the service invoiced, not what this editor holds now: lines added since the
            // lost request were never sent.
            recordInvoice(quotation, lost.service, desk);
            return InvoiceOutcome::EditorCloses;
        case InvoiceStep::RecordReply: {
            // The quotation was saved just before the request: what was invoiced is what it
            // holds.
            Cotizacion invoiced = quotation;
            invoiced.idfactura = readNumber(reply, "id");
            invoiced.snfactura = readText(reply, "snfactura");
            recordInvoice(quotation, invoiced, desk);
            return InvoiceOutcome::EditorCloses;
        }
        case InvoiceStep::Stay:
            return InvoiceOutcome::EditorStays;
        case InvoiceStep::TellEarlierUnknown:
            tell(desk, "No se pudo saber si la cotización ya fue facturada: el servidor no "
                       "responde. Intente de nuevo en unos minutos.");
            return InvoiceOutcome::EditorStays;
        case InvoiceStep::TellStillRunning:
            tell(desk, "No se pudo saber si la cotización ya fue facturada: el pedido anterior "
                       "puede estar todavía en curso en el servidor. Intente de nuevo en unos "
                       "minutos.");
            return InvoiceOutcome::EditorStays;
        case InvoiceStep::TellCannotInvoice:
            tell(desk, refusal(quotation), PromptOwner::None);
            return InvoiceOutcome::EditorStays;
        case InvoiceStep::TellHeld:
            tellRequestHeld(desk, HeldRequest::Invoice, HoldCause::DoubtNotRecorded);
            return InvoiceOutcome::EditorStays;
        case InvoiceStep::TellRefused:
            clearInvoiceInDoubt(quotation.id); // a refusal: nothing was issued
            tell(desk, "No se ha podido generar la factura\n" + readText(reply, "error"));
            return InvoiceOutcome::EditorStays;
        case InvoiceStep::TellNotJson: {
            const std::string raw = response.body.c_str();
            std::fwrite(raw.data(), 1, raw.size(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
            tell(desk, "Error de comunicación con el servidor");
            pushTaskUnique(urgentQueue, CheckInvoiceInDoubt, quotation.id);
            return InvoiceOutcome::EditorStays;
        }
        case InvoiceStep::TellOutcomeUnknown:
            // The service may go on and issue it after the answer was lost: the doubt stays,
            // and the worker asks again until the request cannot be under way any more.
            pushTaskUnique(urgentQueue, CheckInvoiceInDoubt, quotation.id);
            tell(desk, "No se sabe si se generó la factura de la cotización " +
                           std::to_string(quotation.id) +
                           ": el servidor no dio una respuesta válida y puede haberla generado "
                           "igual. No vuelva a facturarla: se le seguirá preguntando al servidor "
                           "y, si la factura existe, aparecerá en la lista de cotizaciones.");
            return InvoiceOutcome::EditorStays;
        }
    }
}
