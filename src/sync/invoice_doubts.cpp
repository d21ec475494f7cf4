#include "sync/invoice_doubts.h"

#include "core/activity_log.h"
#include "core/disk_health.h"
#include "core/task_queue.h"
#include "store/json_read.h"
#include "store/quotation_store.h"
#include "sync/busy_answer.h"
#include "sync/http_transport.h"
#include "sync/service_api.h"

#include <ctime>

void queueInvoiceChecks() {
    for (const int32_t id : invoicesInDoubt())
        pushTaskUnique(urgentQueue, CheckInvoiceInDoubt, id);
}

bool invoiceRequestMayStillRun(int32_t id, int64_t now) {
    const int64_t deadline = invoiceRequestDeadline(id);
    return now < deadline && deadline - now <= transportLimits().totalTimeSeconds;
}

FetchResult checkInvoiceInDoubt(int32_t id) {
    const HttpResponse response = httpRequest(apiUrlWithId("getcotizacionid", id));
    // A busy host (a rate limiter, a maintenance page) is asked again after a pause, never
    // taken for the service's word.
    if (response.failed || isBusyStatus(response.status))
        return FetchResult::noAnswer();
    const Json::Value answer = parseResponse(response);
    const Cotizacion service = cotizacionFromJson(answer);
    if (!answer.isObject() || service.id != id) {
        const std::string reason =
            "Respuesta de \"getcotizacionid\" rechazada: no trae la cotización " +
            std::to_string(id);
        logMessage(reason + "\r\n");
        return FetchResult::refused(reason);
    }
    if (service.idfactura <= 0) {
        // The lost request may still be under way at the service: asked again after a pause.
        // Once it cannot be, the doubt is the person's to settle.
        if (invoiceRequestMayStillRun(id, std::time(nullptr)))
            return FetchResult::noAnswer();
        return FetchResult::stored();
    }
    const DiskRefusalWatch disk;
    if (!saveCotizacion(service, 0))
        return disk.refused()
                   ? FetchResult::notWritten()
                   : FetchResult::refused("no se pudo guardar la cotización " + std::to_string(id));
    clearInvoiceInDoubt(id);
    logMessage("La cotización " + std::to_string(id) + " ya tiene la factura " + service.snfactura +
               "\r\n");
    pushTask(uiQueue, CotizacionRefreshed, id);
    return FetchResult::stored();
}
