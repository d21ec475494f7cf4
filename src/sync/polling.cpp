#include "sync/polling.h"

#include "core/activity_log.h"
#include "core/task_queue.h"
#include "store/inbox_store.h"
#include "store/json_read.h"
#include "sync/http_transport.h"
#include "sync/service_api.h"
#include "sync/streamed_answer.h"

int32_t waitSeconds = 30;

bool pollNotifications() {
    // Read as a stream: a merchant who changes twenty thousand items is announced in one
    // answer, which as one tree would take the worker ten megabytes.
    size_t count = 0;
    size_t handed = 0;
    bool refused = false;
    StreamedArray elements;
    elements.beforeElements = [&](size_t found) { count = found; };
    elements.onElement = [&](const Json::Value& element) {
        // Once the inbox refused one, the rest stay at the service for the next poll.
        if (!refused)
            refused = !storeNotification(element, count - handed);
        ++handed;
    };
    const StreamedAnswer answer = fetchStreamedAnswer(apiUrl("getnotif"), elements);
    if (answer.outcome == StreamedAnswer::Outcome::NotWritten)
        return false; // the service answered; the disk did not take it (core/disk_health)
    if (answer.outcome == StreamedAnswer::Outcome::NoAnswer) {
        logMessage("Error: Actualizando estado desde Quiltra.\r\n");
        pushTask(uiQueue, ConnectionState, 0);
        return false;
    }
    pushTask(uiQueue, ConnectionState, 1);
    return true;
}

bool storeNotification(const Json::Value& element, size_t remaining) {
    const int32_t id = readNumber(element, "id");
    if (id != 0) {
        logMessage("Recibiendo " + std::to_string(remaining) + " notificaciones.\r\n");
        const bool stored =
            insertNotificacion(id, readNumber(element, "fecha"), readText(element, "notificacion"),
                               readNumber(element, "datalong"), readText(element, "datalong"));
        // Unacknowledged, the service sends it again; acknowledged unstored, it is lost.
        if (stored)
            httpRequest(apiUrlWithId("delnotifid", id));
        return stored;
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
    return true;
}
