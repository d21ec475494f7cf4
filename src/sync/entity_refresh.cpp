#include "sync/entity_refresh.h"

#include "core/activity_log.h"
#include "core/disk_health.h"
#include "core/task_queue.h"
#include "core/work_progress.h"
#include "core/workspace.h"
#include "store/catalog_store.h"
#include "store/client_store.h"
#include "store/config_store.h"
#include "store/database.h"
#include "store/json_read.h"
#include "store/quotation_store.h"
#include "store/saves_in_doubt.h"
#include "sync/answer_prefetch.h"
#include "sync/blocking_call.h"
#include "sync/busy_answer.h"
#include "sync/http_transport.h"
#include "sync/service_api.h"
#include "sync/streamed_answer.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>

namespace {

// What a request that brought nothing to read gives: no answer (after logging the given line),
// or a busy service; nothing when there is an answer to read.
std::optional<FetchResult> unanswered(const HttpResponse& response, const char* connectionError) {
    if (response.failed) {
        logMessage(connectionError);
        return FetchResult::noAnswer();
    }
    if (isBusyStatus(response.status))
        return FetchResult::busy(response.retryAfterSeconds);
    return std::nullopt;
}

// Logged, so that the reason reaches the screen.
FetchResult refuse(const std::string& action, const std::string& why) {
    const std::string reason = "Respuesta de \"" + action + "\" rechazada: " + why;
    logMessage(reason + "\r\n");
    return FetchResult::refused(reason);
}

const char* const notJson = "no es JSON (¿una página de error?)";

// Stores a quotation of the service; a local copy it turned out to be is renumbered on screen.
void storeCotizacion(const Json::Value& cotizacion, int32_t incompleta) {
    if (const int32_t adopted = saveCotizacionJson(cotizacion, incompleta))
        pushTask(uiQueue,
                 Tarea{CotizacionAdoptada, readNumber(cotizacion, "idcotizacion"), {}, adopted});
}

} // namespace

FetchResult fetchItem(int32_t id) {
    std::printf("Descargando Item %ld\r\n", static_cast<long>(id));
    return storeItemAnswer(id, httpRequest(apiUrlWithId("getItemId", id)));
}

FetchResult storeItemAnswer(int32_t id, const HttpResponse& response) {
    if (auto nothing = unanswered(response, "ERROR de conexión"))
        return *nothing;
    const std::optional<Json::Value> answer = parseResponse(response);
    // Not JSON, or no item in it: nothing to store, and no item 0 ever.
    if (isNotJsonMarker(*answer))
        return refuse("getItemId", notJson);
    const Json::Value& item = member(*answer, "item");
    // The service says it has no such item: deleted since the change was announced, and the
    // "delItem" behind this row removes it here. Asking again would only hold the inbox up.
    if (answer->isObject() && answer->isMember("item") && item.isNull()) {
        logMessage("El item " + std::to_string(id) + " ya no existe en el servicio.\r\n");
        return FetchResult::stored();
    }
    if (readNumber(item, "id") == 0)
        return refuse("getItemId", "no trae el item " + std::to_string(id));
    // Its prices are stored under the id asked for: another item's answer would mix the two.
    if (readNumber64(item, "id") != id)
        return refuse("getItemId", "trae el item " + std::to_string(readNumber64(item, "id")) +
                                       " en lugar del " + std::to_string(id));
    if (!upsertItem(item) || !upsertItemPrices(id, member(*answer, "precios")))
        return refuse("getItemId", "no se pudo guardar el item " + std::to_string(id));
    pushTaskUnique(backgroundQueue, DownloadItemImage, id);
    pushTask(uiQueue, ReloadItemsAndTarifas, id);
    pushTask(uiQueue, ReloadItems, 0);
    return FetchResult::stored();
}

FetchResult fetchCliente(int32_t id) {
    std::printf("Descargando Cliente %ld\r\n", static_cast<long>(id));
    const HttpResponse response = httpRequest(apiUrlWithId("getClienteId", id));
    if (auto nothing = unanswered(response, "ERROR de conexión"))
        return *nothing;
    const std::optional<Json::Value> answer = parseResponse(response);
    if (isNotJsonMarker(*answer))
        return refuse("getClienteId", notJson);
    const Cliente cliente = clienteFromJson(element(member(*answer, "clientes"), 0));
    if (cliente.id == 0)
        return refuse("getClienteId", "no trae el cliente " + std::to_string(id));
    upsertCliente(cliente);
    pushTask(uiQueue, ReloadClientes, 0);
    return FetchResult::stored();
}

bool deleteLocalItem(int32_t id) {
    std::error_code ignored;
    std::filesystem::remove(itemImagePath(id), ignored);
    deleteItem(id);
    pushTask(uiQueue, ReloadItemsAndTarifas, id);
    pushTask(uiQueue, ReloadItems, 0);
    return true;
}

FetchResult fetchCotizacion(int32_t id) {
    const HttpResponse response = httpRequest(apiUrlWithId("getcotizacionid", id));
    if (auto nothing = unanswered(response, "ERROR de conexión\r\n"))
        return *nothing;
    const std::optional<Json::Value> answer = parseResponse(response);
    if (isNotJsonMarker(*answer))
        return refuse("getcotizacionid", notJson);
    const DiskRefusalWatch disk;
    storeCotizacion(*answer, 0);
    if (disk.refused())
        return FetchResult::notWritten();
    logMessage("Fin Descargar Cotización " + std::to_string(id) + "\r\n");
    pushTask(uiQueue, CotizacionRefreshed, id);
    return FetchResult::stored();
}

FetchResult fetchConfig() {
    logMessage("Descargando Configuración\r\n");
    const HttpResponse response = httpRequest(apiUrl("getconfig"));
    if (auto nothing = unanswered(response, "ERROR de conexión\r\n"))
        return *nothing;
    const std::optional<Json::Value> answer = parseResponse(response);
    // Anything but an object counts as an empty answer.
    if (!answer->isObject())
        return refuse("getconfig", "no es un objeto");
    const DiskRefusalWatch disk;
    upsertConfigAnswer(*answer);
    if (disk.refused())
        return FetchResult::notWritten();
    pushTask(uiQueue, ReloadNumberFormat, 0);
    logMessage("Se descargó la configuración\r\n");
    return FetchResult::stored();
}

// The catalogue-sized answers are read as a stream (sync/streamed_answer): memory holds one
// element at a time, and an answer found broken anywhere stores nothing.

namespace {
// What a streamed answer that was not stored gives; nothing when it was.
std::optional<FetchResult> notStored(const StreamedAnswer& answer, const std::string& action) {
    if (answer.outcome == StreamedAnswer::Outcome::NoAnswer) {
        logMessage("ERROR de conexión\r\n");
        return FetchResult::noAnswer();
    }
    if (answer.outcome == StreamedAnswer::Outcome::NotWritten)
        return FetchResult::notWritten(); // told by core/disk_health
    if (answer.outcome == StreamedAnswer::Outcome::Busy)
        return FetchResult::busy(answer.retryAfterSeconds);
    if (answer.outcome == StreamedAnswer::Outcome::Refused)
        return refuse(action, answer.reason);
    return std::nullopt;
}

// A list, or an empty answer (an empty list).
std::optional<std::string> unlessList(AnswerRoot root, const char* notAList) {
    if (root == AnswerRoot::Array || root == AnswerRoot::Null)
        return std::nullopt;
    return std::string(root == AnswerRoot::NotJson ? notJson : notAList);
}
} // namespace

FetchResult fetchClientes() {
    logMessage("Descargando Datos Clientes\r\n");
    // One commit for all of them, not one disk sync per client; begun at the first one, so
    // that the download holds no lock.
    std::optional<AtomicWrite> write;
    const DiskRefusalWatch disk;
    size_t index = 0;
    const StreamedAnswer answer = fetchStreamedAnswer(
        apiUrl("getclientes"), {"clientes",
                                [](AnswerRoot root) {
                                    return root == AnswerRoot::Object
                                               ? std::nullopt
                                               : std::optional<std::string>("no es un objeto");
                                },
                                [&](const Json::Value& cliente) {
                                    if (disk.refused())
                                        return; // the rest would be refused alike
                                    if (!write)
                                        write.emplace(mainDb());
                                    logMessage("Cliente " + std::to_string(index++) + "\r\n");
                                    upsertCliente(clienteFromJson(cliente));
                                }});
    if (auto failed = notStored(answer, "getclientes"))
        return *failed;
    const bool committed = [&] {
        const AnswerStoringShown committing(AnswerTopic::Clients);
        return !write || write->commit();
    }();
    if (!committed || disk.refused())
        return disk.refused() ? FetchResult::notWritten()
                              : refuse("getclientes", "no se pudieron guardar los clientes");
    pushTask(uiQueue, ReloadClientes, 0);
    return FetchResult::stored();
}

FetchResult fetchCotizaciones() {
    const DiskRefusalWatch disk;
    // Anything but a list is a list of none.
    const StreamedAnswer answer = fetchStreamedAnswer(
        apiUrl("getcotizaciones"),
        {nullptr, nullptr, [&](const Json::Value& cotizacion) {
             if (disk.refused())
                 return; // the rest would be refused alike
             logMessage("Descargando cotizacion " + readText(cotizacion, "idcotizacion") + "\r\n");
             storeCotizacion(cotizacion, 1);
             // It may be a save whose answer was lost: only its lines can tell, so it is
             // fetched whole, which takes the local copy's place when they match.
             const Cotizacion entry = cotizacionFromJson(cotizacion);
             if (mayBeCopyOfASendInDoubt(entry))
                 pushTaskUnique(urgentQueue, RefreshCotizacion, entry.id);
         }});
    if (auto failed = notStored(answer, "getcotizaciones"))
        return *failed;
    if (disk.refused())
        return FetchResult::notWritten();
    pushTask(uiQueue, ReloadCotizacionList, 0);
    logMessage("Se descargaron las cotizaciones\r\n");
    return FetchResult::stored();
}

std::optional<std::vector<int32_t>>
findCotizacionesOnService(const std::function<bool(const Cotizacion&)>& isIt) {
    std::vector<int32_t> found;
    const StreamedAnswer answer = fetchStreamedAnswerForWindow(
        apiUrl("getcotizaciones"),
        {nullptr, [](AnswerRoot root) { return unlessList(root, "no es una lista"); },
         [&](const Json::Value& element) {
             const Cotizacion cotizacion = cotizacionFromJson(element);
             if (isIt(cotizacion))
                 found.push_back(cotizacion.id);
         }},
        "busqueda");
    if (answer.outcome != StreamedAnswer::Outcome::Stored)
        return std::nullopt;
    return found;
}

std::optional<Cotizacion> readCotizacionOnService(int32_t id) {
    const std::string url = apiUrlWithId("getcotizacionid", id);
    HttpResponse response;
    runBlocking([&] { response = httpRequest(url); });
    const Json::Value answer = response.failed ? Json::Value() : parseResponse(response);
    const Cotizacion cotizacion = cotizacionFromJson(answer);
    if (!answer.isObject() || cotizacion.id != id)
        return std::nullopt;
    return cotizacion;
}

FetchResult fetchItems() {
    AnswerPrefetch nothingQueued;
    return fetchItemsPrefetched(nothingQueued);
}

FetchResult fetchItemsPrefetched(AnswerPrefetch& ahead) {
    logMessage("Descargando Items\r\n");
    bool allWritten = true;
    const StreamedAnswer answer =
        ahead.read(apiUrl("getall"),
                   {nullptr, [](AnswerRoot root) { return unlessList(root, "no es una lista"); },
                    [&](const Json::Value& item) {
                        if (!allWritten)
                            return; // the rest would be refused alike
                        logMessage("Descargando Item: " + readText(item, "id") + "\r\n");
                        allWritten = upsertItem(item);
                    }});
    if (auto failed = notStored(answer, "getall"))
        return *failed;
    if (!allWritten)
        return refuse("getall", "no se pudieron guardar todos los items");
    pushTask(uiQueue, ReloadItems, 0);
    logMessage("Se descargaron los items\r\n");
    return FetchResult::stored();
}

FetchResult fetchTarifas() {
    // Each list's prices download while the one before is stored.
    AnswerPrefetch ahead;
    const HttpResponse lists = askTiposDeCobro(ahead);
    return fetchTarifasPrefetched(lists, ahead);
}

HttpResponse askTiposDeCobro(AnswerPrefetch& ahead) {
    HttpResponse response = httpRequest(apiUrl("gettipocobro"));
    if (response.failed)
        return response;
    // Only what fetchTarifas would read; anything else it refuses, with nothing downloaded.
    const Json::Value lists = parseResponse(response);
    if (!lists.isArray())
        return response;
    std::set<int32_t> ids; // in the order the stored lists are read back: by id
    for (Json::ArrayIndex i = 0; i < lists.size(); ++i) {
        const int32_t id = readNumber(lists[i], "id");
        if (id == 0)
            return response;
        ids.insert(id);
    }
    for (const int32_t id : ids)
        ahead.queue(apiUrlWithId("gettipocobroid", id));
    return response;
}

FetchResult fetchTarifasPrefetched(const HttpResponse& response, AnswerPrefetch& ahead) {
    logMessage("Descargando Tarifas\r\n");
    if (auto nothing = unanswered(response, "ERROR de conexión\r\n"))
        return *nothing;
    const std::optional<Json::Value> lists = parseResponse(response);
    // Replacing the lists by something that is not a list of lists would delete them all.
    if (!lists->isArray())
        return refuse("gettipocobro", isNotJsonMarker(*lists) ? notJson : "no es una lista");
    for (Json::ArrayIndex i = 0; i < lists->size(); ++i)
        if (readNumber((*lists)[i], "id") == 0)
            return refuse("gettipocobro", "una tarifa no tiene id");
    if (!replaceTiposDeCobro(*lists))
        return refuse("gettipocobro", "no se pudieron guardar las tarifas");

    // Read from the table: priceLists belongs to the UI thread.
    for (const TipoDeCobro& list : readTiposDeCobro()) {
        const int32_t listId = list.id;
        logMessage("Descargando DB tarifa " + std::to_string(listId) + "...\n");
        bool allWritten = true;
        bool started = false;
        const StreamedAnswer prices = ahead.read(
            apiUrlWithId("gettipocobroid", listId),
            {nullptr,
             [](AnswerRoot root) { return unlessList(root, "no es una lista de precios"); },
             [&](const Json::Value& price) {
                 if (!started)
                     beginTransaction(); // at the first price: the download holds no lock
                 started = true;
                 allWritten = allWritten && upsertListPrice(listId, price);
             }});
        // A list whole or not at all: its old prices stay until a whole new one is stored.
        const auto failed = notStored(prices, "gettipocobroid");
        if (started && (failed || !allWritten)) {
            rollbackTransaction();
        } else if (started) {
            const AnswerStoringShown committing(AnswerTopic::PriceLists);
            allWritten = endTransaction();
        }
        if (failed)
            return *failed;
        logMessage("Actualizando la tarifa...\r\n");
        if (!allWritten)
            return refuse("gettipocobroid", "no se pudieron guardar los precios de la tarifa " +
                                                std::to_string(listId));
        logMessage("Tarifa ok\r\n");
    }
    pushTask(uiQueue, ReloadTarifas, 0);
    logMessage("Actualizando tarifas finalizado\r\n");
    return FetchResult::stored();
}
