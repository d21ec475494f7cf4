#include "counter/invoice.h"

#include "core/activity_log.h"
#include "counter/documents.h"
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

// Records the invoice on the quotation, shows it in the list and opens its PDF.
void recordInvoice(Cotizacion& quotation, int32_t idfactura, const std::string& snfactura,
                   const CounterDesk& desk) {
    quotation.idfactura = idfactura;
    quotation.snfactura = snfactura;
    saveCotizacion(quotation, 0);
    clearInvoiceInDoubt(quotation.id);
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
    if (!answer.isObject()) {
        markInvoiceInDoubt(quotation.id);
        return InvoiceCheck::Unknown;
    }
    const int32_t idfactura = readNumber(answer, "idfactura");
    if (idfactura <= 0) {
        clearInvoiceInDoubt(quotation.id);
        return InvoiceCheck::NotInvoiced;
    }
    logMessage("La cotización " + std::to_string(quotation.id) + " ya tiene la factura " +
               readText(answer, "snfactura") + "\r\n");
    recordInvoice(quotation, idfactura, readText(answer, "snfactura"), desk);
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
    markInvoiceInDoubt(quotation.id);
    logMessage("Facturando\n");
    const std::string url = apiUrlWithId("facturar", quotation.id);
    HttpResponse response;
    runBlocking([&] { response = httpRequest(url); });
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
    recordInvoice(quotation, idfactura, readText(reply, "snfactura"), desk);
    return InvoiceOutcome::EditorCloses;
}
