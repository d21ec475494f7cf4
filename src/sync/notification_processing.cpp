#include "sync/notification_processing.h"

#include "core/activity_log.h"
#include "core/disk_health.h"
#include "core/settings.h"
#include "core/task_queue.h"
#include "core/work_progress.h"
#include "core/workspace.h"
#include "platform/sound_player.h"
#include "store/database.h"
#include "store/inbox_store.h"
#include "sync/acknowledgements.h"
#include "sync/answer_prefetch.h"
#include "sync/busy_answer.h"
#include "sync/concurrent_transfers.h"
#include "sync/disk_wait.h"
#include "sync/entity_refresh.h"
#include "sync/service_api.h"
#include "sync/sleep.h"

#include <cstdio>
#include <optional>
#include <set>
#include <vector>

bool inboxIdle = false;
RefusedTries refusedTries;

namespace {

void waitForDiskRoom() {
    diskRefusedWork(steadySeconds());
    waitOutDiskRefusal();
}

struct Handling {
    bool known = true;
    FetchResult result;
};

Handling done(bool ok) {
    return {true, ok ? FetchResult::stored() : FetchResult::noAnswer()};
}

void playMarketplaceSound(const std::string& name, const char* file) {
    // A burst of equal events makes one sound.
    deleteNotificacionesByName(name);
    soundPlayer().playAndWait(dataDir() + "/" + file);
}

FetchResult fullUpdate() {
    logMessage("Full update\r\n");
    // The catalogue and the price lists download while what comes before them is stored: over a
    // far link their bytes would otherwise add to the time it takes to store them.
    AnswerPrefetch ahead;
    ahead.queue(apiUrl("getall"));
    const BulkWriteCache cache;
    const DiskRefusalWatch disk;
    // A step whose writing the disk refused stops the update: every later one would be too.
    const auto step = [&disk](FetchResult& result) {
        if (result && disk.refused())
            result = FetchResult::notWritten();
        if (result)
            logMessage(" ok\r\n");
        return static_cast<bool>(result);
    };
    if (FetchResult config = fetchConfig(); !step(config))
        return config;
    if (FetchResult clientes = fetchClientes(); !step(clientes))
        return clientes;
    // Each list whole or not at all: a failure halfway keeps what the store held before.
    const auto inOneTransaction = [](AnswerTopic topic, const auto& fetch) {
        beginTransaction();
        FetchResult result = fetch();
        if (!result) {
            rollbackTransaction();
        } else {
            // A large commit takes a while: still storing, not the change it belongs to.
            const AnswerStoringShown committing(topic);
            if (!endTransaction())
                result = FetchResult::refused("no se pudo terminar de guardar");
        }
        return result;
    };
    if (FetchResult cotizaciones = inOneTransaction(AnswerTopic::Quotations, fetchCotizaciones);
        !step(cotizaciones))
        return cotizaciones;
    const HttpResponse tiposDeCobro = askTiposDeCobro(ahead);
    if (FetchResult items =
            inOneTransaction(AnswerTopic::Catalogue, [&] { return fetchItemsPrefetched(ahead); });
        !step(items))
        return items;
    FetchResult tarifas = fetchTarifasPrefetched(tiposDeCobro, ahead);
    step(tarifas);
    return tarifas;
}

Handling handle(const Notificacion& n) {
    const std::string& name = n.notificacion;
    const long id = n.datalong;
    if (name == "FullUpdate")
        return {true, fullUpdate()};
    if (name == "ml-nuevapregunta") {
        playMarketplaceSound(name, "sonidos/ml-pregunta.wav");
        return done(true);
    }
    if (name == "ml-nuevaventa") {
        playMarketplaceSound(name, "sonidos/ml-venta.wav");
        return done(true);
    }
    if (name == "ml-nuevomensaje") {
        playMarketplaceSound(name, "sonidos/ml-nuevomensaje.wav");
        return done(true);
    }
    if (name == "updatecotizacion") {
        logMessage("Actualizando Cotización " + std::to_string(id) + "\r\n");
        return {true, fetchCotizacion(n.datalong)};
    }
    if (name == "updateItem") {
        logMessage("Actualizando Item " + std::to_string(id) + "\r\n");
        return {true, fetchItem(n.datalong)};
    }
    if (name == "delItem") {
        logMessage("Borrando Item " + std::to_string(id) + "\n");
        return done(deleteLocalItem(n.datalong));
    }
    if (name == "updateTarifas") {
        logMessage("Actualizando Tarifas\r\n");
        std::printf("Descargando  Tarifas\r\n");
        FetchResult result = fetchTarifas();
        if (result) {
            deleteNotificacionesByName(name);
            pushTask(uiQueue, ReloadTarifas, 0);
        }
        return {true, std::move(result)};
    }
    if (name == "updateConfig") {
        logMessage("Actualizando Configuración\r\n");
        FetchResult result = fetchConfig();
        if (result)
            pushTask(uiQueue, ReloadNumberFormat, 0);
        return {true, std::move(result)};
    }
    if (name == "updateCliente") {
        logMessage("Actualizando Cliente " + std::to_string(id) + "\r\n");
        return {true, fetchCliente(n.datalong)};
    }
    return {false, FetchResult::noAnswer()};
}

// What became of a notification once handled: done (and its row gone or set aside), waiting
// because the service could not be reached, kept because the disk refused a write, or kept
// first because the service was busy.
enum class Settled { Done, NoAnswer, NoRoom, Busy };

// A busy service is asked again when it says, within a bound, and never at once: each pause
// is a wait, not a loop of requests.
void waitForBusyService(std::optional<int> retryAfter) {
    const int seconds = busyPauseSeconds(retryAfter);
    logMessage("El servicio está ocupado. Se volverá a intentar en " + std::to_string(seconds) +
               " segundos.\r\n");
    sleepSeconds(seconds);
}

Settled settle(const Notificacion& n, const Handling& handling, const DiskRefusalWatch& disk,
               double now) {
    const auto rowId = static_cast<int32_t>(n.id);
    if (handling.known &&
        (disk.refused() || handling.result.outcome == FetchResult::Outcome::NotWritten)) {
        // The disk refused what the change was to store (core/disk_health told why): the row
        // stays first, and nothing behind it goes on, until there is room again. Not a try
        // that counts towards giving up: nothing is dropped for want of room.
        std::printf("No se pudo guardar: %s\n", n.notificacion.c_str());
        return Settled::NoRoom;
    }
    if (handling.known && handling.result.outcome == FetchResult::Outcome::Busy) {
        // Says nothing of the change: no try that counts towards giving up, and the row stays
        // first, so that nothing behind it overtakes it.
        std::printf("Servicio ocupado: %s\n", n.notificacion.c_str());
        return Settled::Busy;
    }
    if (handling.known && handling.result) {
        refusedTries.aside.erase(n.id);
        // Kept by a disk that refuses the delete, it comes again: not before there is room.
        if (!deleteNotificacion(rowId) && disk.refused())
            return Settled::NoRoom;
        acknowledgementDue(rowId);
        return Settled::Done;
    }
    if (handling.known) {
        std::printf("No se pudo: %s\n", n.notificacion.c_str());
        // An answer that cannot be used is asked for again; one that never can is given up
        // after a while, so that the inbox does not stop behind it for ever. An unreachable
        // service is waited for as long as it takes: nothing is dropped while offline.
        // Each fetch reads the entity's current state, so the ones behind may go first: a
        // notification handled later stores nothing older than what they stored.
        if (handling.result.outcome == FetchResult::Outcome::Refused) {
            RefusedTries::Aside& aside = refusedTries.aside[n.id];
            if (++aside.count >= RefusedTries::giveUpAfter) {
                logMessage("Se abandona la notificación " + n.notificacion + " " +
                           std::to_string(n.datalong) + " tras " + std::to_string(aside.count) +
                           " intentos fallidos: " + handling.result.reason + "\r\n");
                refusedTries.aside.erase(n.id);
                deleteNotificacion(rowId);
                acknowledgementDue(rowId);
                return Settled::Done;
            }
            aside.retryAt = now + RefusedTries::pauseSeconds;
            logMessage("Ha ocurrido un error. En 1 minuto se volverá a intentar.\r\n");
            return Settled::Done;
        }
        // No answer at all: every request would fail alike, so the whole inbox waits.
        logMessage("Ha ocurrido un error. En 1 minuto se volverá a intentar.\r\n");
        return Settled::NoAnswer;
    }
    logMessage("Se ha recibido una notificación desconocida, puede ser necesario actualizar el "
               "programa\r\n");
    deleteNotificacion(rowId);
    acknowledgementDue(rowId);
    return Settled::Done;
}

// The run's rows are those whose acknowledgement waits for their store.
bool isItemNotification(const Notificacion& n) {
    return acknowledgedOnceStored(n.notificacion);
}

// The leading run of item notifications: the "getItemId" answers are fetched several at a
// time and handled strictly in the order of the notifications, each as soon as those before it
// are, so that the last state of an item wins and a deletion after a change stays one. Two
// fetches of one item are never under way together (the later could be answered first, with
// the older state): the run ends before the second. Anything else in the inbox ends it too.
void processItemRun(const std::vector<Notificacion>& rows, int inFlight, double now) {
    constexpr size_t noFetch = static_cast<size_t>(-1);
    std::vector<size_t> answerOf; // per row, its index in urls, or noFetch
    std::vector<std::string> urls;
    std::set<int32_t> fetched;
    for (const Notificacion& n : rows) {
        if (!isItemNotification(n))
            break;
        if (n.notificacion != "updateItem") {
            answerOf.push_back(noFetch);
            continue;
        }
        if (!fetched.insert(n.datalong).second)
            break;
        answerOf.push_back(urls.size());
        urls.push_back(apiUrlWithId("getItemId", n.datalong));
    }
    std::vector<std::optional<HttpResponse>> answers(urls.size());
    size_t next = 0;
    std::set<int32_t> waiting; // items whose change got no answer: what follows of them waits
    bool noAnswer = false;
    bool noRoom = false; // the disk refused a row: it and every row behind it stay
    std::optional<std::optional<int>> busy; // the service was busy (its Retry-After): likewise
    const auto handleReady = [&] {
        for (; next < answerOf.size() && !noRoom && !busy; ++next) {
            const Notificacion& n = rows[next];
            const size_t at = answerOf[next];
            if (at != noFetch && !answers[at])
                return;
            if (waiting.contains(n.datalong))
                continue;
            logMessage(n.notificacion + "\r\n");
            const DiskRefusalWatch disk;
            Handling handling;
            if (at == noFetch) {
                handling = handle(n);
            } else {
                logMessage("Actualizando Item " + std::to_string(n.datalong) + "\r\n");
                std::printf("Descargando Item %ld\r\n", static_cast<long>(n.datalong));
                handling.result = storeItemAnswer(n.datalong, *answers[at]);
                answers[at]->body.clear(); // stored: its memory is no longer needed
            }
            const Settled settled = settle(n, handling, disk, now);
            if (settled == Settled::NoRoom)
                noRoom = true;
            if (settled == Settled::Busy) {
                busy = handling.result.retryAfterSeconds;
                return;
            }
            if (settled == Settled::NoAnswer) {
                waiting.insert(n.datalong);
                noAnswer = true;
            }
        }
    };
    handleReady();
    // The acknowledgements of the changes stored so far go in the places the fetches leave.
    httpRequestsConcurrently(
        urls, inFlight,
        [&](size_t i, const HttpResponse& answer) {
            answers[i] = answer;
            handleReady();
        },
        takeDueAcknowledgement, [&] { return !noRoom && !busy; });
    handleReady();
    if (busy)
        waitForBusyService(*busy);
    else if (noRoom)
        waitForDiskRoom();
    else if (noAnswer)
        sleepSeconds(60);
}

} // namespace

int processNextNotification() {
    const double now = steadySeconds();
    // Work the disk refused elsewhere (the pictures) holds this too: it would be refused alike.
    if (!diskWaitOver(now))
        return 0;
    const int inFlight = settings().transfersInFlight;
    // A run of about three seconds of fetches over a link 50 ms away: the poll comes between.
    const std::vector<Notificacion> rows = readOldestNotificaciones(
        inFlight > 1 ? static_cast<size_t>(transfersUnderWay(inFlight)) * 64 : 1,
        [now](int64_t id) {
            const auto found = refusedTries.aside.find(id);
            return found != refusedTries.aside.end() && found->second.retryAt > now;
        });
    if (rows.empty()) {
        inboxIdle = true;
        // The changes are stored: what is left is to tell the service, a few seconds at a time.
        return sendDueAcknowledgements(inFlight, 3) > 0 ? 1 : 0;
    }
    inboxIdle = false;
    const Notificacion& n = rows.front();
    if (inFlight > 1 && isItemNotification(n)) {
        processItemRun(rows, inFlight, now);
        return 1;
    }
    logMessage(n.notificacion + "\r\n");
    const DiskRefusalWatch disk;
    const Handling handling = handle(n);
    switch (settle(n, handling, disk, now)) {
    case Settled::NoRoom:
        waitForDiskRoom();
        break;
    case Settled::NoAnswer:
        sleepSeconds(60);
        break;
    case Settled::Busy:
        waitForBusyService(handling.result.retryAfterSeconds);
        break;
    case Settled::Done:
        break;
    }
    return 1;
}
