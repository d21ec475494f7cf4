#include "sync/quotation_upload.h"

#include "store/json_read.h"
#include "store/quotation_store.h"
#include "sync/blocking_call.h"
#include "sync/http_transport.h"
#include "sync/request_health.h"
#include "sync/service_api.h"

#include <json/writer.h>

bool uploadCotizacion(Cotizacion& cotizacion) {
    const std::string text =
        Json::writeString(Json::StreamWriterBuilder(), cotizacionToJson(cotizacion));
    // The address is read here, on the caller's thread and connection; only the request waits.
    const bool isNew = cotizacion.id < 0;
    const std::string url =
        isNew ? apiUrl("sendNewCotizacion") : apiUrlWithId("sendCotizacion", cotizacion.id);
    HttpResponse response;
    runBlocking([&] { response = httpRequest(url, text); });
    if (response.failed)
        return false;
    const std::string action = isNew ? "sendNewCotizacion" : "sendCotizacion";
    // An error answer is a refusal, not a save: the status line must not keep "Conectado".
    if (response.status >= 400) {
        // Busy or failing, the service has said nothing about the quotation itself.
        const bool busy = response.status == 429 || response.status >= 500;
        noteRequestFailed("api.php " + action,
                          std::string(busy ? "el servicio no pudo atenderla ("
                                           : "el servicio rechazó la cotización (") +
                              std::to_string(response.status) + ")");
        return false;
    }
    if (isNew) {
        // Without an id from the service the quotation keeps its own: taking 0 would let
        // every such quotation overwrite the last one.
        const int32_t id = readNumber(parseResponse(response), "idcotizacion");
        if (id <= 0) {
            noteRequestFailed("api.php " + action, "la respuesta no trae el número de cotización");
            return false;
        }
        cotizacion.id = id;
    }
    return true;
}
