#include "sync/polling.h"

#include "core/activity_log.h"
#include "core/disk_health.h"
#include "core/settings.h"
#include "core/task_queue.h"
#include "store/inbox_store.h"
#include "store/json_read.h"
#include "sync/acknowledgements.h"
#include "sync/concurrent_transfers.h"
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
    bool refused = false;
    const int inFlight = settings().transfersInFlight;
    std::vector<std::string> acknowledgements;
    StreamedArray elements;
    // Anything but a list (or nothing) is no answer to use: never "no notifications".
    elements.refusal = [](AnswerRoot root) -> std::optional<std::string> {
        if (root == AnswerRoot::Array || root == AnswerRoot::Null)
            return std::nullopt;
        return root == AnswerRoot::NotJson ? "no es JSON (¿una página de error?)"
                                           : "no es una lista";
    };
    const DiskRefusalWatch disk;
    elements.beforeElements = [&](size_t found) { count = found; };
    elements.onElement = [&](const Json::Value& element) {
        const size_t remaining = count - handed++;
        // Once the disk refused one, the rest stay at the service for the next poll.
        if (refused)
            return;
        // Sent again because its change is not stored yet: it is in the inbox already.
        if (inFlight > 1 && awaitsAcknowledgement(readNumber(element, "id")))
            return;
        const int32_t id = storeNotification(element, remaining);
        if (id < 0) {
            // The disk refuses the rest alike. A row the inbox alone refuses stays at the
            // service, unacknowledged, and the ones after it are stored.
            refused = disk.refused();
            return;
        }
        if (id == 0)
            return;
        // Unacknowledged, the service sends it again; acknowledged unstored, it is lost.
        if (inFlight == 1)
            httpRequest(apiUrlWithId("delnotifid", id));
        else if (acknowledgedOnceStored(readText(element, "notificacion")))
            awaitAcknowledgement(id);
        else
            acknowledgements.push_back(apiUrlWithId("delnotifid", id));
    };
    const StreamedAnswer answer = fetchStreamedAnswer(apiUrl("getnotif"), elements);
    // Each stored one is acknowledged, several at once: one that is not is sent again and
    // found already stored.
    httpRequestsConcurrently(acknowledgements, inFlight);
    if (answer.outcome == StreamedAnswer::Outcome::NotWritten)
        return false; // the service answered; the disk did not take it (core/disk_health)
    if (answer.outcome == StreamedAnswer::Outcome::NoAnswer) {
        logMessage("Error: Actualizando estado desde Quiltra.\r\n");
        pushTask(uiQueue, ConnectionState, Offline);
        return false;
    }
    // Reached and busy: the next poll asks again, a poll's pause later.
    if (answer.outcome == StreamedAnswer::Outcome::Busy)
        return true;
    // Reached, but its answer cannot be used: the status line and the log say so.
    if (answer.outcome == StreamedAnswer::Outcome::Refused) {
        noteRequestFailed("api.php getnotif", answer.reason);
        return true;
    }
    pushTask(uiQueue, ConnectionState, Connected);
    return true;
}

int32_t storeNotification(const Json::Value& element, size_t remaining) {
    const int32_t id = readNumber(element, "id");
    if (id != 0) {
        logMessage("Recibiendo " + std::to_string(remaining) + " notificaciones.\r\n");
        const bool stored =
            insertNotificacion(id, readNumber(element, "fecha"), readText(element, "notificacion"),
                               readNumber(element, "datalong"), readText(element, "datalong"));
        return stored ? id : -1;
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
    return 0;
}
