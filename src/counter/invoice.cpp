#include "counter/invoice.h"

#include "core/activity_log.h"
#include "counter/documents.h"
#include "counter/held_request.h"
#include "counter/save_quotation.h"
#include "store/json_read.h"
#include "store/quotation_store.h"
#include "sync/blocking_call.h"
#include "sync/http_transport.h"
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

} // namespace

InvoiceCheck checkForLostInvoice(Cotizacion& quotation, const CounterDesk& desk) {
    const std::string url = apiUrlWithId("getcotizacionid", quotation.id);
    HttpResponse response;
    runBlocking([&] { response = httpRequest(url); });
    const Json::Value answer = response.failed ? Json::Value() : parseResponse(response);
    const Cotizacion service = cotizacionFromJson(answer);
    if (!answer.isObject() || service.id != quotation.id)
        return InvoiceCheck::Unknown;
    if (service.idfactura <= 0) {
        // A slow service may still be working on the lost request: the doubt stays until that
        // request cannot be running any more.
        if (deskNow(desk) < invoiceRequestDeadline(quotation.id))
            return InvoiceCheck::MayStillBeRunning;
        clearInvoiceInDoubt(quotation.id);
        return InvoiceCheck::NotInvoiced;
    }
    logMessage("La cotización " + std::to_string(quotation.id) + " ya tiene la factura " +
               service.snfactura + "\r\n");
    // What the service invoiced, not what this editor holds now: lines added since the lost
    // request were never sent.
    recordInvoice(quotation, service, desk);
    return InvoiceCheck::Invoiced;
}

InvoiceOutcome invoiceQuotation(Cotizacion& quotation, const EditorContents& contents, int64_t now,
                                const CounterDesk& desk) {
    if (!desk.prompts.confirm("Confirmación", "Está por generar un nuevo comprobate ¿Está seguro?"))
        return InvoiceOutcome::EditorStays;
    // An earlier request may have issued the invoice, whatever opened this editor: the service
    // is asked first, and nothing is sent while it cannot say.
    if (quotation.id > 0 && invoiceInDoubt(quotation.id)) {
        switch (checkForLostInvoice(quotation, desk)) {
        case InvoiceCheck::Invoiced:
            return InvoiceOutcome::EditorCloses;
        case InvoiceCheck::Unknown:
            desk.prompts.message("Info",
                                 "No se pudo saber si la cotización ya fue facturada: el "
                                 "servidor no responde. Intente de nuevo en unos minutos.",
                                 PromptIcon::Information);
            return InvoiceOutcome::EditorStays;
        case InvoiceCheck::MayStillBeRunning:
            desk.prompts.message("Info",
                                 "No se pudo saber si la cotización ya fue facturada: el pedido "
                                 "anterior puede estar todavía en curso en el servidor. Intente "
                                 "de nuevo en unos minutos.",
                                 PromptIcon::Information);
            return InvoiceOutcome::EditorStays;
        case InvoiceCheck::NotInvoiced:
            break;
        }
    }
    if (!saveQuotation(quotation, contents, now, desk))
        return InvoiceOutcome::EditorStays;
    if (const char* reason = refusal(quotation)) {
        desk.prompts.message("Info", reason, PromptIcon::Information, PromptOwner::None);
        return InvoiceOutcome::EditorStays;
    }

    // Before the request goes out: an end of the program while it is under way leaves the doubt.
    // Without it on record nothing goes out: a lost answer could bring a second invoice.
    // Until its time bound is known (the window's requests have a shorter one), the longest.
    const int64_t sentAt = deskNow(desk);
    if (!markInvoiceInDoubt(quotation.id, sentAt, transportLimits().totalTimeSeconds)) {
        tellRequestHeld(desk, HeldRequest::Invoice, HoldCause::DoubtNotRecorded);
        return InvoiceOutcome::EditorStays;
    }
    logMessage("Facturando\n");
    const std::string url = apiUrlWithId("facturar", quotation.id);
    HttpResponse response;
    long limitSeconds = 0;
    runBlocking([&] {
        limitSeconds = requestTimeLimitSeconds();
        response = httpRequest(url);
    });
    // The request's own bound: after it, the service can no longer be working on it. Should
    // this not be written, the longer one on record stands.
    markInvoiceInDoubt(quotation.id, sentAt, limitSeconds);
    if (response.failed) {
        if (desk.appendLogText)
            desk.appendLogText("No se pudo conectar con el servidor, error de conexión.\r\n");
        response.body.clear();
    }
    const Json::Value reply = parseResponse(response);
    // No usable answer: the service may have issued the invoice and the answer been lost. It
    // is asked before the person is told anything, so that no sale is invoiced twice.
    if ((response.failed || !reply.isObject()) &&
        checkForLostInvoice(quotation, desk) == InvoiceCheck::Invoiced)
        return InvoiceOutcome::EditorCloses;
    if (isNotJsonMarker(reply)) {
        const std::string raw = response.body.c_str();
        std::fwrite(raw.data(), 1, raw.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        desk.prompts.message("Info", "Error de comunicación con el servidor",
                             PromptIcon::Information);
        return InvoiceOutcome::EditorStays;
    }
    const int32_t idfactura = readNumber(reply, "id");
    if (idfactura <= 0 && reply.isObject())
        clearInvoiceInDoubt(quotation.id); // a refusal: nothing was issued
    if (idfactura <= 0) {
        desk.prompts.message("Info",
                             "No se ha podido generar la factura\n" + readText(reply, "error"),
                             PromptIcon::Information);
        return InvoiceOutcome::EditorStays;
    }
    // The quotation was saved just before the request: what was invoiced is what it holds.
    Cotizacion invoiced = quotation;
    invoiced.idfactura = idfactura;
    invoiced.snfactura = readText(reply, "snfactura");
    recordInvoice(quotation, invoiced, desk);
    return InvoiceOutcome::EditorCloses;
}
