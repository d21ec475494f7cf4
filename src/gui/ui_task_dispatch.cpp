#include "core/disk_health.h"
#include "core/process_exit.h"
#include "gui/item_images.h"
#include "gui/main_window.h"
#include "store/config_store.h"

#include <cstdio>

// The store reloads never come here: the pump has them read apart (takeReloadRequest).
void dispatchUiTask(MainWindow& window, const Tarea& task) {
    switch (task.kind) {
    case LogLine:
        window.appendLogText(task.text);
        break;
    case CotizacionRefreshed:
        window.refreshQuotationRow(task.id);
        break;
    case ReloadNumberFormat:
        currentNumberFormat = loadNumberFormat();
        break;
    case ItemImageReady:
        // Not a rebuild: only this picture is taken up, and the open lists repaint.
        itemImages.pictureArrived(task.id);
        window.repaintItemPicture(task.id);
        break;
    case CotizacionAdoptada:
        window.adoptQuotation(task.formerId, task.id);
        break;
    case ConnectionState:
        window.showConnectionState(task.id);
        break;
    case DiskState:
        window.showDiskState(task.id);
        break;
    default:
        exitWithReason(0, "ERROR tarea X desconocida " + std::to_string(task.kind));
    }
}
