#include "sync/worker.h"

#include "core/activity_log.h"
#include "core/disk_health.h"
#include "core/process_exit.h"
#include "core/settings.h"
#include "core/task_queue.h"
#include "core/workspace.h"
#include "sync/busy_answer.h"
#include "sync/concurrent_transfers.h"
#include "sync/disk_wait.h"
#include "sync/entity_refresh.h"
#include "sync/http_transport.h"
#include "sync/invoice_doubts.h"
#include "sync/notification_processing.h"
#include "sync/polling.h"
#include "sync/retry_pause.h"
#include "sync/service_api.h"
#include "sync/sleep.h"
#include "sync/streamed_answer.h"

#include <chrono>
#include <cstdio>
#include <fstream>

bool listShown = false;
bool lastTaskFailed = false;
RetryPause taskRetry;
bool serviceReachable = true;
double lastPollAt = -1e300;
std::map<int32_t, RetryPause> pictureRetries;

namespace {

struct Sound {
    const char* action;
    const char* file;
};

const Sound sounds[] = {
    {"getsonido-timbre", "sonidos/timbre.wav"},
    {"getsonido-ml-venta", "sonidos/ml-venta.wav"},
    {"getsonido-ml-pregunta", "sonidos/ml-pregunta.wav"},
    {"getsonido-ml-atencionflex", "sonidos/ml-atencionflex.wav"},
    {"getsonido-ml-atencionmercadoenvios", "sonidos/ml-atencionmercadoenvios.wav"},
    {"getsonido-ml-nuevomensaje", "sonidos/ml-nuevomensaje.wav"},
};

bool downloadItemImage(int32_t id) {
    const std::string path = itemImagePath(id);
    logMessage("Descargando Imagen " + std::to_string(id) + "\r\n");
    // An error page answered with 200 is no picture: only a bitmap is kept.
    const DownloadResult result = downloadFileResult(itemPictureUrl(id), path, bitmapSignature,
                                                     transportLimits().maxPictureBytes);
    logMessage("Fin Descargar Imagen " + std::to_string(id) + "\r\n");
    if (result == DownloadResult::Stored) {
        pushTask(uiQueue, ItemImageReady, id);
        return true;
    }
    std::printf("Error\n");
    // The service has no picture for this item: waiting would block every picture behind it.
    return result == DownloadResult::Refused;
}

// The pictures at the front of the background queue, several at a time. Each is done as
// downloadItemImage does it; one that failed stays queued and waits out its own pause while the
// others go on. A batch starts no download after ten seconds (a fifth of one while the inbox
// holds changes, none once the window asks for something), so that the poll, the notifications
// and the window are never long behind a queue of pictures; shorter, the poll between batches
// would take a good part of the link's time.
int downloadPictureBatch(int inFlight) {
    const double now = steadySeconds();
    const auto isDue = [now](int32_t id) {
        const auto pause = pictureRetries.find(id);
        return pause == pictureRetries.end() || pause->second.due(now);
    };
    // Those waiting out a pause are passed over, not counted: however many failed, the ones
    // behind them go on.
    const size_t most = static_cast<size_t>(inFlight) * 1024;
    size_t dueCount = 0;
    std::vector<int32_t> ids;
    std::vector<FileDownload> downloads;
    for (const Tarea& task : backgroundQueue.copyFrontWhile([&](const Tarea& t) {
             if (t.kind != DownloadItemImage || dueCount >= most)
                 return false;
             dueCount += isDue(t.id) ? 1 : 0;
             return true;
         })) {
        if (!isDue(task.id))
            continue;
        ids.push_back(task.id);
        // An error page answered with 200 is no picture: only a bitmap is kept.
        downloads.push_back({itemPictureUrl(task.id), itemImagePath(task.id), bitmapSignature,
                             transportLimits().maxPictureBytes});
    }
    if (ids.empty())
        return 0;
    // While changes wait in the inbox they come first: what the counter sells from is the
    // store, the pictures only show it.
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(inboxIdle ? 10000 : 200);
    bool anyDone = false;
    bool anyFailed = false;
    // A picture the disk refused stops the batch: the rest would be fetched to be thrown away.
    const DiskRefusalWatch disk;
    downloadFilesConcurrently(
        downloads, inFlight,
        [&](size_t i) { logMessage("Descargando Imagen " + std::to_string(ids[i]) + "\r\n"); },
        [&](size_t i, DownloadResult result, std::optional<int> retryAfter) {
            const int32_t id = ids[i];
            logMessage("Fin Descargar Imagen " + std::to_string(id) + "\r\n");
            if (result == DownloadResult::Stored)
                pushTask(uiQueue, ItemImageReady, id);
            else
                std::printf("Error\n");
            if (result == DownloadResult::Busy) {
                // Not before the service said; no failure of the picture's either.
                pictureRetries[id].waitAtLeast(steadySeconds(), busyPauseSeconds(retryAfter));
                return;
            }
            if (result == DownloadResult::Failed) {
                pictureRetries[id].failed(steadySeconds());
                anyFailed = true;
                return;
            }
            // Stored, or the service has no picture for this item.
            pictureRetries.erase(id);
            backgroundQueue.removeAll(DownloadItemImage, id);
            anyDone = true;
        },
        [&] {
            return std::chrono::steady_clock::now() < until && urgentQueue.empty() &&
                   !disk.refused();
        });
    lastTaskFailed = (anyFailed && !anyDone) || disk.refused();
    if (disk.refused())
        diskRefusedWork(steadySeconds());
    return 1;
}

void fetchIconOnce() {
    const std::string path = dataPath("icono.svg");
    if (std::ifstream(path))
        return;
    logMessage("Descargando Icono\r\n");
    downloadFile(apiUrl("getfile", "&file=icono.svg"), path);
}

int runFrom(TaskQueue& queue) {
    const Tarea task = frontTask(queue);
    const DiskRefusalWatch disk;
    lastTaskFailed = !executeWorkerTask(task);
    if (disk.refused())
        diskRefusedWork(steadySeconds());
    if (lastTaskFailed) {
        taskRetry.failed(steadySeconds());
    } else {
        taskRetry.succeeded();
        popFront(queue);
    }
    return 1;
}

} // namespace

bool executeWorkerTask(const Tarea& task) {
    switch (task.kind) {
    case DownloadItemImage:
        return downloadItemImage(task.id);
    case RefreshCotizacion: {
        // Another try would get the same unusable answer: only an unreachable service, or a
        // disk that would not store it, waits.
        const FetchResult::Outcome outcome = fetchCotizacion(task.id).outcome;
        return outcome != FetchResult::Outcome::NoAnswer &&
               outcome != FetchResult::Outcome::NotWritten && outcome != FetchResult::Outcome::Busy;
    }
    case CheckInvoiceInDoubt: {
        // Asked again at the next start or reconnection when the answer cannot be used.
        const FetchResult::Outcome outcome = checkInvoiceInDoubt(task.id).outcome;
        return outcome != FetchResult::Outcome::NoAnswer &&
               outcome != FetchResult::Outcome::NotWritten;
    }
    case DownloadSounds: {
        // Asked for once per workspace: a disk that refused one gets them all again later.
        const DiskRefusalWatch disk;
        downloadSounds();
        return !disk.refused();
    }
    default:
        exitWithReason(0, "ERROR tarea desconocida " + std::to_string(task.kind));
    }
}

int runNextWorkerTask() {
    lastTaskFailed = false;
    // A task that failed waits out its pause; so do those behind it, which would fail alike.
    // Every task writes: none while the disk's refusal is waited out.
    const bool due = taskRetry.due(steadySeconds()) && diskWaitOver(steadySeconds());
    if (due && !urgentQueue.empty())
        return runFrom(urgentQueue);
    if (!listShown && inboxIdle) {
        listShown = true;
        pushTask(uiQueue, ShowCotizacionList, 0);
    }
    if (!due || backgroundQueue.empty())
        return 0;
    if (const int inFlight = settings().transfersInFlight;
        inFlight > 1 && frontTask(backgroundQueue).kind == DownloadItemImage)
        return downloadPictureBatch(inFlight);
    return runFrom(backgroundQueue);
}

void downloadSounds() {
    logMessage("Descargando Sonidos\r\n");
    for (const auto& sound : sounds)
        downloadFile(apiUrl(sound.action), dataPath(sound.file));
    logMessage("Descargando Sonidos Fin\r\n");
}

void runWorkerCycle(int& idleCount) {
    // Work that resumes after an idle second leaves the count where it stopped, and with it the
    // poll: a merchant's change would wait behind a whole day of pictures. So the poll is also
    // due once the idle wait has passed since the last one, whatever was done meanwhile.
    const double now = steadySeconds();
    if (idleCount != 0 && now - lastPollAt >= waitSeconds + 1)
        idleCount = 0;
    if (idleCount == 0) {
        lastPollAt = now;
        const bool wasReachable = serviceReachable;
        serviceReachable = pollNotifications();
        // An invoice asked for while the service failed may have been issued meanwhile.
        if (serviceReachable && !wasReachable)
            queueInvoiceChecks();
    }
    // Offline, every try would fail and fill the log: only the poll goes on, at its own
    // cadence, and the pending work resumes after the first poll that gets through.
    bool worked = false;
    if (serviceReachable) {
        const int processed = processNextNotification();
        const int ran = runNextWorkerTask();
        // A task that failed is no progress: retrying it at once would spin.
        worked = processed != 0 || (ran != 0 && !lastTaskFailed);
    }
    if (worked)
        return;
    sleepSeconds(1);
    ++idleCount;
    if (idleCount > waitSeconds)
        idleCount = 0;
}

void workerMain() {
    runWithLastResort("el hilo de sincronización", [] {
        removeAnswersLeftBehind();
        queueInvoiceChecks();
        fetchIconOnce();
        int idleCount = 0;
        for (;;)
            runWorkerCycle(idleCount);
    });
    exitWithReason(1, "el hilo de sincronización terminó");
}
