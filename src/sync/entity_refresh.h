#pragma once

#include "records/records.h"
#include "sync/http_transport.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class AnswerPrefetch;

// What became of one fetch from the service.
struct FetchResult {
    enum class Outcome {
        Stored,     // what the service sent is in the store (or there was nothing to send)
        NoAnswer,   // the service could not be reached
        Refused,    // it answered something that cannot be used
        NotWritten, // the disk refused to store it (no room, or failing)
        Busy,       // the service is busy (429, 503...): asked again after retryAfterSeconds
    };
    Outcome outcome = Outcome::Stored;
    std::string reason; // why the answer was refused, for the log
    std::optional<int> retryAfterSeconds{};

    explicit operator bool() const { return outcome == Outcome::Stored; }
    static FetchResult stored() { return {}; }
    static FetchResult noAnswer() { return {Outcome::NoAnswer, {}}; }
    static FetchResult refused(std::string why) { return {Outcome::Refused, std::move(why)}; }
    static FetchResult notWritten() { return {Outcome::NotWritten, {}}; }
    static FetchResult busy(std::optional<int> retryAfter) {
        return {Outcome::Busy, {}, retryAfter};
    }
};

// Fetch changed data from the service into the local store and queue the UI reloads. An
// answer that cannot be used stores nothing and is refused, so that the change it announced
// is asked for again.
FetchResult fetchItem(int32_t id);
// What fetchItem does with the answer to its "getItemId", for a caller that fetched it.
FetchResult storeItemAnswer(int32_t id, const HttpResponse& response);
FetchResult fetchCliente(int32_t id);
bool deleteLocalItem(int32_t id);
FetchResult fetchCotizacion(int32_t id);
FetchResult fetchConfig();
FetchResult fetchClientes();
FetchResult fetchTarifas(); // refused too when any price could not be written
// Asks the service which price lists there are, storing nothing, and queues their prices in
// ahead: they download while the worker stores what comes before them.
HttpResponse askTiposDeCobro(AnswerPrefetch& ahead);
// fetchTarifas with that answer, asked for earlier.
FetchResult fetchTarifasPrefetched(const HttpResponse& lists, AnswerPrefetch& ahead);
FetchResult fetchCotizaciones();
FetchResult fetchItems();
// fetchItems with the catalogue queued in ahead.
FetchResult fetchItemsPrefetched(AnswerPrefetch& ahead);

// Looks through the service's list of quotations, storing nothing; for the UI thread, which
// waits for it. The ids of those isIt takes, in the list's order, or nothing when the service
// could not say.
std::optional<std::vector<int32_t>>
findCotizacionesOnService(const std::function<bool(const Cotizacion&)>& isIt);
// One quotation of the service, with its lines, storing nothing; for the UI thread, which
// waits for it. Nothing when the service could not say.
std::optional<Cotizacion> readCotizacionOnService(int32_t id);
