#include "sync/entity_refresh.h"

#include "core/activity_log.h"
#include "core/task_queue.h"
#include "core/workspace.h"
#include "store/catalog_store.h"
#include "store/client_store.h"
#include "store/config_store.h"
#include "store/database.h"
#include "store/json_read.h"
#include "store/quotation_store.h"
#include "sync/http_transport.h"
#include "sync/service_api.h"

#include <cstdio>
#include <filesystem>
#include <optional>

namespace {

// The parsed answer, or nothing when the transfer failed (after logging the given line).
std::optional<Json::Value> request(const std::string& url, const char* connectionError) {
    const HttpResponse response = httpRequest(url);
    if (response.failed) {
        logMessage(connectionError);
        return std::nullopt;
    }
    return parseResponse(response);
}

// Logged, so that the reason reaches the screen.
FetchResult refuse(const std::string& action, const std::string& why) {
    const std::string reason = "Respuesta de \"" + action + "\" rechazada: " + why;
    logMessage(reason + "\r\n");
    return FetchResult::refused(reason);
}

const char* const notJson = "no es JSON (¿una página de error?)";

} // namespace

FetchResult fetchItem(int32_t id) {
    std::printf("Descargando Item %ld\r\n", static_cast<long>(id));
    const auto answer = request(apiUrlWithId("getItemId", id), "ERROR de conexión");
    if (!answer)
        return FetchResult::noAnswer();
    // Not JSON, or no item in it: nothing to store, and no item 0 ever.
    if (isNotJsonMarker(*answer))
        return refuse("getItemId", notJson);
    const Json::Value& item = member(*answer, "item");
    if (readNumber(item, "id") == 0)
        return refuse("getItemId", "no trae el item " + std::to_string(id));
    if (!upsertItem(item) || !upsertItemPrices(id, member(*answer, "precios")))
        return refuse("getItemId", "no se pudo guardar el item " + std::to_string(id));
    pushTaskUnique(backgroundQueue, DownloadItemImage, id);
    pushTask(uiQueue, ReloadItemsAndTarifas, id);
    pushTask(uiQueue, ReloadItems, 0);
    return FetchResult::stored();
}

FetchResult fetchCliente(int32_t id) {
    std::printf("Descargando Cliente %ld\r\n", static_cast<long>(id));
    const auto answer = request(apiUrlWithId("getClienteId", id), "ERROR de conexión");
    if (!answer)
        return FetchResult::noAnswer();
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
    const auto answer = request(apiUrlWithId("getcotizacionid", id), "ERROR de conexión\r\n");
    if (!answer)
        return FetchResult::noAnswer();
    if (isNotJsonMarker(*answer))
        return refuse("getcotizacionid", notJson);
    saveCotizacionJson(*answer, 0);
    logMessage("Fin Descargar Cotización " + std::to_string(id) + "\r\n");
    pushTask(uiQueue, CotizacionRefreshed, id);
    return FetchResult::stored();
}

FetchResult fetchConfig() {
    logMessage("Descargando Configuración\r\n");
    const auto answer = request(apiUrl("getconfig"), "ERROR de conexión\r\n");
    if (!answer)
        return FetchResult::noAnswer();
    // Anything but an object counts as an empty answer.
    if (!answer->isObject())
        return refuse("getconfig", "no es un objeto");
    upsertConfigAnswer(*answer);
    pushTask(uiQueue, ReloadNumberFormat, 0);
    logMessage("Se descargó la configuración\r\n");
    return FetchResult::stored();
}

FetchResult fetchClientes() {
    logMessage("Descargando Datos Clientes\r\n");
    const auto answer = request(apiUrl("getclientes"), "ERROR de conexión\r\n");
    if (!answer)
        return FetchResult::noAnswer();
    if (!answer->isObject())
        return refuse("getclientes", "no es un objeto");
    const Json::Value& clientes = member(*answer, "clientes");
    // One commit for all of them, not one disk sync per client.
    AtomicWrite write(mainDb());
    for (Json::ArrayIndex i = 0; i < arraySize(clientes); ++i) {
        logMessage("Cliente " + std::to_string(i) + "\r\n");
        upsertCliente(clienteFromJson(clientes[i]));
    }
    write.commit();
    pushTask(uiQueue, ReloadClientes, 0);
    return FetchResult::stored();
}

FetchResult fetchCotizaciones() {
    const auto answer = request(apiUrl("getcotizaciones"), "ERROR de conexión\r\n");
    if (!answer)
        return FetchResult::noAnswer();
    for (Json::ArrayIndex i = 0; i < arraySize(*answer); ++i) {
        const Json::Value& cotizacion = (*answer)[i];
        logMessage("Descargando cotizacion " + readText(cotizacion, "idcotizacion") + "\r\n");
        saveCotizacionJson(cotizacion, 1);
    }
    pushTask(uiQueue, ReloadCotizacionList, 0);
    logMessage("Se descargaron las cotizaciones\r\n");
    return FetchResult::stored();
}

FetchResult fetchItems() {
    logMessage("Descargando Items\r\n");
    const auto answer = request(apiUrl("getall"), "ERROR de conexión\r\n");
    if (!answer)
        return FetchResult::noAnswer();
    // An empty answer is an empty catalogue.
    if (!answer->isArray() && !answer->isNull())
        return refuse("getall", isNotJsonMarker(*answer) ? notJson : "no es una lista");
    bool allWritten = true;
    for (Json::ArrayIndex i = 0; i < arraySize(*answer); ++i) {
        const Json::Value& item = (*answer)[i];
        logMessage("Descargando Item: " + readText(item, "id") + "\r\n");
        allWritten &= upsertItem(item);
    }
    pushTask(uiQueue, ReloadItems, 0);
    if (!allWritten)
        return refuse("getall", "no se pudieron guardar todos los items");
    logMessage("Se descargaron los items\r\n");
    return FetchResult::stored();
}

FetchResult fetchTarifas() {
    logMessage("Descargando Tarifas\r\n");
    const auto lists = request(apiUrl("gettipocobro"), "ERROR de conexión\r\n");
    if (!lists)
        return FetchResult::noAnswer();
    // Replacing the lists by something that is not a list of lists would delete them all.
    if (!lists->isArray())
        return refuse("gettipocobro", isNotJsonMarker(*lists) ? notJson : "no es una lista");
    for (Json::ArrayIndex i = 0; i < lists->size(); ++i)
        if (readNumber((*lists)[i], "id") == 0)
            return refuse("gettipocobro", "una tarifa no tiene id");
    replaceTiposDeCobro(*lists);

    // Read from the table: priceLists belongs to the UI thread.
    for (const TipoDeCobro& list : readTiposDeCobro()) {
        const int32_t listId = list.id;
        logMessage("Descargando DB tarifa " + std::to_string(listId) + "...\n");
        const auto prices =
            request(apiUrlWithId("gettipocobroid", listId), "ERROR de conexión\r\n");
        if (!prices)
            return FetchResult::noAnswer();
        if (!prices->isArray() && !prices->isNull())
            return refuse("gettipocobroid",
                          isNotJsonMarker(*prices) ? notJson : "no es una lista de precios");
        logMessage("Actualizando la tarifa...\r\n");
        if (!upsertListPrices(listId, *prices))
            return refuse("gettipocobroid", "no se pudieron guardar los precios de la tarifa " +
                                                std::to_string(listId));
        logMessage("Tarifa ok\r\n");
    }
    pushTask(uiQueue, ReloadTarifas, 0);
    logMessage("Actualizando tarifas finalizado\r\n");
    return FetchResult::stored();
}
