#include "sync/acknowledgements.h"

#include "sync/concurrent_transfers.h"
#include "sync/service_api.h"

#include <chrono>
#include <deque>
#include <unordered_set>

namespace {

// In the inbox or stored, not yet acknowledged.
std::unordered_set<int32_t> unacknowledged;
// Stored, in the order their changes were.
std::deque<int32_t> due;

} // namespace

bool acknowledgedOnceStored(const std::string& notificacion) {
    return notificacion == "updateItem" || notificacion == "delItem";
}

void awaitAcknowledgement(int32_t id) {
    unacknowledged.insert(id);
}

bool awaitsAcknowledgement(int32_t id) {
    return unacknowledged.contains(id);
}

void acknowledgementDue(int32_t id) {
    if (unacknowledged.contains(id))
        due.push_back(id);
}

std::optional<std::string> takeDueAcknowledgement() {
    if (due.empty())
        return std::nullopt;
    const int32_t id = due.front();
    due.pop_front();
    // Its answer and even its failure are ignored, as for every acknowledgement: one that did
    // not arrive brings the notification again, and its item is fetched once more.
    unacknowledged.erase(id);
    return apiUrlWithId("delnotifid", id);
}

size_t sendDueAcknowledgements(int inFlight, double seconds) {
    if (due.empty())
        return 0;
    const size_t before = due.size();
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(seconds));
    // A slice at a time, so that the time bound holds on a slow link.
    while (!due.empty() && std::chrono::steady_clock::now() < until) {
        std::vector<std::string> slice;
        while (slice.size() < static_cast<size_t>(inFlight) * 32)
            if (std::optional<std::string> url = takeDueAcknowledgement())
                slice.push_back(std::move(*url));
            else
                break;
        httpRequestsConcurrently(slice, inFlight);
    }
    return before - due.size();
}

void forgetAcknowledgements() {
    unacknowledged.clear();
    due.clear();
}
