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

bool isUnusableMarker(const Json::Value& value) {
    return value.isInt() && value.asInt() == 1;
}

Cliente clienteFromJson(const Json::Value& json) {
    Cliente c;
    c.id = readNumber(json, "id");
    c.tiporesponsable = readText(json, "tiporesponsable");
    c.tipodoc = readText(json, "tipodoc");
    c.numdoc = readText(json, "numdoc");
    c.nombre = readText(json, "nombre");
    c.direccion = readText(json, "direccion");
    c.fecha = readNumber(json, "fecha");
    c.alias = readText(json, "alias");
    c.dataextra = readText(json, "dataextra");
    return c;
}

} // namespace

bool fetchItem(int32_t id) {
    std::printf("Descargando Item %ld\r\n", static_cast<long>(id));
    const auto answer = request(apiUrlWithId("getItemId", id), "ERROR de conexión");
    if (!answer)
        return false;
    const Json::Value& item = member(*answer, "item");
    // Not JSON, or no item in it: nothing to store, and no item 0 ever.
    if (isUnusableMarker(*answer) || readNumber(item, "id") == 0)
        return true;
    upsertItem(item);
    upsertItemPrices(id, member(*answer, "precios"));
    pushTaskUnique(backgroundQueue, DownloadItemImage, id);
    pushTask(uiQueue, ReloadItemsAndTarifas, id);
    pushTask(uiQueue, ReloadItems, 0);
    return true;
}

bool fetchCliente(int32_t id) {
    std::printf("Descargando Cliente %ld\r\n", static_cast<long>(id));
    const auto answer = request(apiUrlWithId("getClienteId", id), "ERROR de conexión");
    if (!answer)
        return false;
    if (isUnusableMarker(*answer))
        return true;
    const Cliente cliente = clienteFromJson(element(member(*answer, "clientes"), 0));
    if (cliente.id == 0)
        return true;
    upsertCliente(cliente);
    pushTask(uiQueue, ReloadClientes, 0);
    return true;
}

bool deleteLocalItem(int32_t id) {
    std::error_code ignored;
    std::filesystem::remove(itemImagePath(id), ignored);
    deleteItem(id);
    pushTask(uiQueue, ReloadItemsAndTarifas, id);
    pushTask(uiQueue, ReloadItems, 0);
    return true;
}

bool fetchCotizacion(int32_t id) {
    const auto answer = request(apiUrlWithId("getcotizacionid", id), "ERROR de conexión\r\n");
    if (!answer)
        return false;
    if (isUnusableMarker(*answer))
        return true;
    saveCotizacionJson(*answer, 0);
    logMessage("Fin Descargar Cotización " + std::to_string(id) + "\r\n");
    pushTask(uiQueue, CotizacionRefreshed, id);
    return true;
}

bool fetchConfig() {
    logMessage("Descargando Configuración\r\n");
    const auto answer = request(apiUrl("getconfig"), "ERROR de conexión\r\n");
    // Anything but an object counts as an empty answer.
    if (!answer || !answer->isObject())
        return false;
    const Json::Value& config = member(*answer, "config");
    for (Json::ArrayIndex i = 0; i < arraySize(config); ++i)
        upsertConfig(readText(config[i], "var"), readText(config[i], "value"));
    pushTask(uiQueue, ReloadNumberFormat, 0);
    logMessage("Se descargó la configuración\r\n");
    return true;
}

bool fetchClientes() {
    logMessage("Descargando Datos Clientes\r\n");
    const auto answer = request(apiUrl("getclientes"), "ERROR de conexión\r\n");
    if (!answer || !answer->isObject())
        return false;
    const Json::Value& clientes = member(*answer, "clientes");
    // One commit for all of them, not one disk sync per client.
    AtomicWrite write(mainDb());
    for (Json::ArrayIndex i = 0; i < arraySize(clientes); ++i) {
        logMessage("Cliente " + std::to_string(i) + "\r\n");
        upsertCliente(clienteFromJson(clientes[i]));
    }
    write.commit();
    pushTask(uiQueue, ReloadClientes, 0);
    return true;
}

bool fetchCotizaciones() {
    const auto answer = request(apiUrl("getcotizaciones"), "ERROR de conexión\r\n");
    if (!answer)
        return false;
    for (Json::ArrayIndex i = 0; i < arraySize(*answer); ++i) {
        const Json::Value& cotizacion = (*answer)[i];
        logMessage("Descargando cotizacion " + readText(cotizacion, "idcotizacion") + "\r\n");
        saveCotizacionJson(cotizacion, 1);
    }
    pushTask(uiQueue, ReloadCotizacionList, 0);
    logMessage("Se descargaron las cotizaciones\r\n");
    return true;
}

bool fetchItems() {
    logMessage("Descargando Items\r\n");
    const auto answer = request(apiUrl("getall"), "ERROR de conexión\r\n");
    if (!answer)
        return false;
    for (Json::ArrayIndex i = 0; i < arraySize(*answer); ++i) {
        const Json::Value& item = (*answer)[i];
        logMessage("Descargando Item: " + readText(item, "id") + "\r\n");
        upsertItem(item);
    }
    pushTask(uiQueue, ReloadItems, 0);
    logMessage("Se descargaron los items\r\n");
    return true;
}

bool fetchTarifas() {
    logMessage("Descargando Tarifas\r\n");
    const auto lists = request(apiUrl("gettipocobro"), "ERROR de conexión\r\n");
    if (!lists)
        return false;
    // Replacing the lists by something that is not a list of lists would delete them all.
    if (!lists->isArray())
        return false;
    for (Json::ArrayIndex i = 0; i < lists->size(); ++i)
        if (readNumber((*lists)[i], "id") == 0)
            return false;
    replaceTiposDeCobro(*lists);

    // Read from the table: priceLists belongs to the UI thread.
    for (const TipoDeCobro& list : readTiposDeCobro()) {
        const int32_t listId = list.id;
        logMessage("Descargando DB tarifa " + std::to_string(listId) + "...\n");
        const auto prices =
            request(apiUrlWithId("gettipocobroid", listId), "ERROR de conexión\r\n");
        if (!prices)
            return false;
        logMessage("Actualizando la tarifa...\r\n");
        upsertListPrices(listId, *prices);
        logMessage("Tarifa ok\r\n");
    }
    pushTask(uiQueue, ReloadTarifas, 0);
    logMessage("Actualizando tarifas finalizado\r\n");
    return true;
}
