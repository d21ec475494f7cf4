#include "sync/polling.h"

#include "core/activity_log.h"
#include "core/task_queue.h"
#include "store/inbox_store.h"
#include "store/json_read.h"
#include "sync/http_transport.h"
#include "sync/request_health.h"
#include "sync/service_api.h"
#include "sync/streamed_answer.h"

int32_t waitSeconds = 30;

bool pollNotifications() {
    // Read as a stream: a merchant who changes twenty thousand items is announced in one
    // answer, which as one tree would take the worker ten megabytes.
    size_t count = 0;
    size_t handed = 0;
    StreamedArray elements;
    elements.beforeElements = [&](size_t found) { count = found; };
    elements.onElement = [&](const Json::Value& element) {
        storeNotification(element, count - handed++);
    };
    const StreamedAnswer answer = fetchStreamedAnswer(apiUrl("getnotif"), elements);
    if (answer.outcome == StreamedAnswer::Outcome::NoAnswer) {
        logMessage("Error: Actualizando estado desde Quiltra.\r\n");
        pushTask(uiQueue, ConnectionState, Offline);
        return false;
    }
    // Reached, but its answer cannot be used: the status line and the log say so.
    if (answer.outcome == StreamedAnswer::Outcome::Refused) {
        noteRequestFailed("api.php getnotif", answer.reason);
        return true;
    }
    pushTask(uiQueue, ConnectionState, Connected);
    return true;
}

void storeNotification(const Json::Value& element, size_t remaining) {
    const int32_t id = readNumber(element, "id");
    if (id != 0) {
        logMessage("Recibiendo " + std::to_string(remaining) + " notificaciones.\r\n");
        const bool stored =
            insertNotificacion(id, readNumber(element, "fecha"), readText(element, "notificacion"),
                               readNumber(element, "datalong"), readText(element, "datalong"));
        // Unacknowledged, the service sends it again; acknowledged unstored, it is lost.
        if (stored)
            httpRequest(apiUrlWithId("delnotifid", id));
        return;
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
