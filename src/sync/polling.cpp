#include "sync/polling.h"

#include "core/activity_log.h"
#include "core/task_queue.h"
#include "store/inbox_store.h"
#include "store/json_read.h"
#include "sync/http_transport.h"
#include "sync/service_api.h"

int32_t waitSeconds = 30;

bool pollNotifications() {
    const HttpResponse response = httpRequest(apiUrl("getnotif"));
    if (response.failed) {
        logMessage("Error: Actualizando estado desde Quiltra.\r\n");
        pushTask(uiQueue, ConnectionState, 0);
        return false;
    }
    pushTask(uiQueue, ConnectionState, 1);
    storeNotifications(parseResponse(response));
    return true;
}

void storeNotifications(const Json::Value& answer) {
    const Json::ArrayIndex n = arraySize(answer);
    for (Json::ArrayIndex i = 0; i < n; ++i) {
        const Json::Value& element = answer[i];
        const int32_t id = readNumber(element, "id");
        if (id != 0) {
            logMessage("Recibiendo " + std::to_string(n - i) + " notificaciones.\r\n");
            const bool stored = insertNotificacion(
                id, readNumber(element, "fecha"), readText(element, "notificacion"),
                readNumber(element, "datalong"), readText(element, "datalong"));
            // Unacknowledged, the service sends it again; acknowledged unstored, it is lost.
            if (stored)
                httpRequest(apiUrlWithId("delnotifid", id));
            continue;
        }
        if (readText(element, "notificacion") == "setEspera") {
            const int32_t seconds = readNumber(element, "datalong");
            if (seconds != waitSeconds) {
                logMessage("Ajustando algunos tornillos\r\n");
                waitSeconds = seconds;
            }
        } else {
            logMessage("Notificación desconocida. Posiblemente el programa esté "
                       "desactualizado.\r\n");
        }
    }
}
