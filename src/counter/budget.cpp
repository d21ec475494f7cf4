#include "counter/budget.h"

#include "core/activity_log.h"
#include "counter/documents.h"
#include "counter/save_quotation.h"
#include "sync/blocking_call.h"
#include "sync/http_transport.h"
#include "sync/service_api.h"

void openBudgetDocument(Cotizacion& quotation, const EditorContents& contents, int64_t now,
                        const CounterDesk& desk) {
    saveQuotation(quotation, contents, now, desk);
    const std::string path = budgetDocumentPath(quotation.id);
    const std::string url = apiUrlWithId("getpresupuesto", quotation.id);
    logMessage("Descargando Presupuesto\r\n");
    bool stored = false;
    runBlocking([&] { stored = downloadFile(url, path, pdfSignature); });
    if (!stored)
        desk.prompts.message("Info", "ERROR: No se pudo descargar el presupuesto",
                             PromptIcon::Information);
    openDocumentFile(path, desk);
}
