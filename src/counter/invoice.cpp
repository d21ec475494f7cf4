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

} // namespace

InvoiceOutcome invoiceQuotation(Cotizacion& quotation, const EditorContents& contents, int64_t now,
                                const CounterDesk& desk) {
    if (!desk.prompts.confirm("Confirmación", "Está por generar un nuevo comprobate ¿Está seguro?"))
        return InvoiceOutcome::EditorStays;
    saveQuotation(quotation, contents, now, desk);
    if (const char* reason = refusal(quotation)) {
        desk.prompts.message("Info", reason, PromptIcon::Information, PromptOwner::None);
        return InvoiceOutcome::EditorStays;
    }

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
    if (idfactura <= 0) {
        desk.prompts.message("Info",
                             "No se ha podido generar la factura\n" + readText(reply, "error"),
                             PromptIcon::Information);
        return InvoiceOutcome::EditorStays;
    }
    quotation.idfactura = idfactura;
    quotation.snfactura = readText(reply, "snfactura");
    saveCotizacion(quotation, 0);
    // The list shows the invoice number at once, not at the next reload.
    if (desk.refreshQuotationRow)
        desk.refreshQuotationRow(quotation.id);
    openInvoiceDocument(quotation.idfactura, quotation.snfactura, desk);
    return InvoiceOutcome::EditorCloses;
}
