/*
 * Chains the save, the download and the opening of a budget PDF. A failed save ends it there. The
 * path and the address are built after the save because it can change the quotation's id.
 */
#include "counter/budget.h"

#include "core/activity_log.h"
#include "counter/documents.h"
#include "counter/save_quotation.h"
#include "sync/service_api.h"

void openBudgetDocument(Cotizacion& quotation, const EditorContents& contents, int64_t now,
                        const CounterDesk& desk) {
    if (!saveQuotation(quotation, contents, now, desk))
        return;
    const std::string path = budgetDocumentPath(quotation.id);
    const std::string url = apiUrlWithId("getpresupuesto", quotation.id);
    logMessage("Descargando Presupuesto\r\n");
    fetchDocument(url, path,
                  {"Info", "ERROR: No se pudo descargar el presupuesto", PromptIcon::Information},
                  desk);
    // An older copy may still be there to show.
    openDocumentFile(path, desk);
}
