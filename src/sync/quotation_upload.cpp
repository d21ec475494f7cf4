#include "sync/quotation_upload.h"

#include "store/json_read.h"
#include "store/quotation_store.h"
#include "sync/http_transport.h"
#include "sync/service_api.h"

#include <json/writer.h>

bool uploadCotizacion(Cotizacion& cotizacion) {
    const std::string text =
        Json::writeString(Json::StreamWriterBuilder(), cotizacionToJson(cotizacion));
    if (cotizacion.id < 0) {
        const HttpResponse response = httpRequest(apiUrl("sendNewCotizacion"), text);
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
    return !httpRequest(apiUrlWithId("sendCotizacion", cotizacion.id), text).failed;
}
