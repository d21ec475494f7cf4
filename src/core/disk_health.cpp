#include "core/disk_health.h"

#include "core/activity_log.h"
#include "core/task_queue.h"
#include "core/workspace.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>

namespace {

// Freed room smaller than this is not worth a new try of a large write.
constexpr uintmax_t roomWorthATry = uintmax_t{1} << 20;

std::mutex healthMutex;
std::map<std::string, DiskStateValue> refusing; // by place
std::set<std::string> loggedCauses;             // place and cause, told once
std::atomic<bool> anyRefusing{false};
std::atomic<uintmax_t> roomAtRefusal{0};
std::atomic<uint64_t> recoveries{0};
DiskStateValue shown = DiskWrites;
thread_local uint64_t refusalsHere = 0;
thread_local DiskStateValue lastTroubleHere = DiskWrites;

std::mutex probeMutex;
std::function<uintmax_t()> roomProbe;

uintmax_t roomInDataFolder() {
    {
        std::lock_guard lock(probeMutex);
        if (roomProbe)
            return roomProbe();
    }
    std::error_code error;
    const auto space = std::filesystem::space(dataDir(), error);
    return error ? 0 : space.available;
}

// What the status line shows: no room anywhere outweighs a failing device.
DiskStateValue worst() {
    DiskStateValue state = DiskWrites;
    for (const auto& [place, trouble] : refusing)
        if (trouble == DiskFull || state == DiskWrites)
            state = trouble;
    return state;
}

// The state is queued under the lock that changes it, straight to the queue: the last state
// queued is the current one, even when this thread holds its UI tasks for a transaction.
void showIfChanged() {
    const DiskStateValue now = worst();
    if (now == shown)
        return;
    shown = now;
    uiQueue.push(Tarea{DiskState, now, {}});
}

} // namespace

void noteDiskRefused(DiskStateValue trouble, const std::string& place, const std::string& cause) {
    ++refusalsHere;
    lastTroubleHere = trouble;
    if (trouble == DiskFull)
        roomAtRefusal = roomInDataFolder();
    bool logIt = false;
    {
        std::lock_guard lock(healthMutex);
        refusing[place] = trouble;
        anyRefusing = true;
        logIt = loggedCauses.insert(place + "\n" + cause).second;
        showIfChanged();
    }
    if (!logIt)
        return;
    if (trouble == DiskFull)
        logMessage("No hay espacio en el disco: no se pudo escribir en " + place + " (" + cause +
                   "). Lo pendiente sigue solo cuando se libere espacio.\r\n");
    else
        logMessage("Error de disco: no se pudo escribir en " + place + " (" + cause +
                   "). Se volverá a intentar.\r\n");
}

void noteDiskWritten(const std::string& place) {
    if (!anyRefusing.load(std::memory_order_relaxed))
        return;
    // A file seldom written (an invoice's folder) must not hold the status line once the data
    // folder has room again.
    const bool roomReturned = diskRoomReturned();
    bool recovered = false;
    {
        std::lock_guard lock(healthMutex);
        size_t ended = refusing.erase(place);
        if (roomReturned)
            ended += std::erase_if(refusing,
                                   [](const auto& refusal) { return refusal.second == DiskFull; });
        if (ended == 0)
            return;
        // A place that refuses again is told again.
        std::erase_if(loggedCauses, [&](const std::string& logged) {
            return logged.compare(0, place.size() + 1, place + "\n") == 0;
        });
        recovered = refusing.empty();
        if (recovered) {
            loggedCauses.clear();
            ++recoveries;
        }
        anyRefusing = !recovered;
        showIfChanged();
    }
    if (recovered)
        logMessage("El disco vuelve a guardar: sigue lo pendiente.\r\n");
}

bool anyDiskRefusal() {
    return anyRefusing.load(std::memory_order_relaxed);
}

DiskStateValue diskState() {
    std::lock_guard lock(healthMutex);
    return worst();
}

uint64_t diskRefusalsOnThisThread() {
    return refusalsHere;
}

DiskStateValue lastDiskRefusalOnThisThread() {
    return lastTroubleHere;
}

bool diskRoomReturned() {
    return roomInDataFolder() >= roomAtRefusal.load() + roomWorthATry;
}

void noteRefusedWorkReleased() {
    if (diskState() != DiskFull)
        return;
    const uintmax_t now = roomInDataFolder();
    uintmax_t before = roomAtRefusal.load();
    while (now > before && !roomAtRefusal.compare_exchange_weak(before, now)) {
    }
}

uint64_t diskRecoveries() {
    return recoveries.load();
}

void setDiskRoomProbe(std::function<uintmax_t()> probe) {
    std::lock_guard lock(probeMutex);
    roomProbe = std::move(probe);
}

DiskStateValue troubleOfErrno(int error) {
#ifdef EDQUOT
    if (error == EDQUOT)
        return DiskFull;
#endif
    return error == ENOSPC ? DiskFull : DiskFailing;
}

void resetDiskHealth() {
    std::lock_guard lock(healthMutex);
    refusing.clear();
    loggedCauses.clear();
    anyRefusing = false;
    roomAtRefusal = 0;
    recoveries = 0;
    shown = DiskWrites;
}
