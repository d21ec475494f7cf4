#include "sync/notification_processing.h"

#include "core/activity_log.h"
#include "core/task_queue.h"
#include "core/workspace.h"
#include "platform/sound_player.h"
#include "store/database.h"
#include "store/inbox_store.h"
#include "sync/entity_refresh.h"
#include "sync/sleep.h"

#include <cstdio>

bool inboxIdle = false;

namespace {

struct Handling {
    bool known = true;
    bool ok = true;
};

void playMarketplaceSound(const std::string& name, const char* file) {
    // A burst of equal events makes one sound.
    deleteNotificacionesByName(name);
    soundPlayer().playAndWait(dataDir() + "/" + file);
}

bool fullUpdate() {
    logMessage("Full update\r\n");
    const auto step = [](bool ok) {
        if (ok)
            logMessage(" ok\r\n");
        return ok;
    };
    if (!step(fetchConfig()) || !step(fetchClientes()))
        return false;
    beginTransaction();
    const bool cotizaciones = fetchCotizaciones();
    endTransaction();
    if (!step(cotizaciones))
        return false;
    beginTransaction();
    const bool items = fetchItems();
    endTransaction();
    if (!step(items))
        return false;
    return step(fetchTarifas());
}

Handling handle(const Notificacion& n) {
    const std::string& name = n.notificacion;
    const long id = n.datalong;
    if (name == "FullUpdate")
        return {true, fullUpdate()};
    if (name == "ml-nuevapregunta") {
        playMarketplaceSound(name, "sonidos/ml-pregunta.wav");
        return {};
    }
    if (name == "ml-nuevaventa") {
        playMarketplaceSound(name, "sonidos/ml-venta.wav");
        return {};
    }
    if (name == "ml-nuevomensaje") {
        playMarketplaceSound(name, "sonidos/ml-nuevomensaje.wav");
        return {};
    }
    if (name == "updatecotizacion") {
        logMessage("Actualizando Cotización " + std::to_string(id) + "\r\n");
        return {true, fetchCotizacion(n.datalong)};
    }
    if (name == "updateItem") {
        logMessage("Actualizando Item " + std::to_string(id) + "\r\n");
        return {true, fetchItem(n.datalong)};
    }
    if (name == "delItem") {
        logMessage("Borrando Item " + std::to_string(id) + "\n");
        return {true, deleteLocalItem(n.datalong)};
    }
    if (name == "updateTarifas") {
        logMessage("Actualizando Tarifas\r\n");
        std::printf("Descargando  Tarifas\r\n");
        const bool ok = fetchTarifas();
        if (ok) {
            deleteNotificacionesByName(name);
            pushTask(uiQueue, ReloadTarifas, 0);
        }
        return {true, ok};
    }
    if (name == "updateConfig") {
        logMessage("Actualizando Configuración\r\n");
        const bool ok = fetchConfig();
        if (ok)
            pushTask(uiQueue, ReloadNumberFormat, 0);
        return {true, ok};
    }
    if (name == "updateCliente") {
        logMessage("Actualizando Cliente " + std::to_string(id) + "\r\n");
        return {true, fetchCliente(n.datalong)};
    }
    return {false, false};
}

} // namespace

int processNextNotification() {
    const Notificacion n = readOldestNotificacion();
    if (n.id == 0) {
        inboxIdle = true;
        return 0;
    }
    inboxIdle = false;
    logMessage(n.notificacion + "\r\n");
    const Handling result = handle(n);
    const auto rowId = static_cast<int32_t>(n.id);
    if (result.ok) {
        deleteNotificacion(rowId);
        return 1;
    }
    if (result.known) {
        std::printf("No se pudo: %s\n", n.notificacion.c_str());
        logMessage("Ha ocurrido un error. En 1 minuto se volverá a intentar.\r\n");
        sleepSeconds(60);
        return 1;
    }
    logMessage("Se ha recibido una notificación desconocida, puede ser necesario actualizar el "
               "programa\r\n");
    deleteNotificacion(rowId);
    return 1;
}
