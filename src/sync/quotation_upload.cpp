#include "sync/quotation_upload.h"

#include "store/json_read.h"
#include "store/quotation_store.h"
#include "sync/blocking_call.h"
#include "sync/http_transport.h"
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
    if (isNew) {
        if (response.failed)
            return false;
        // Without an id from the service the quotation keeps its own: taking 0 would let
        // every such quotation overwrite the last one.
        const int32_t id = readNumber(parseResponse(response), "idcotizacion");
        if (id <= 0)
            return false;
        cotizacion.id = id;
        return true;
    }
    return !response.failed;
}
