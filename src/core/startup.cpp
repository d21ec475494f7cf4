/*
 * Brings the program up in one fixed sequence, calling the steps other layers supply and skipping
 * the empty ones. The instance lock comes first, so a second instance ends before it touches the
 * workspace or the databases. Loading starts only once the disk state reads as writable, and the
 * worker starts after the main windows are built.
 */
#include "core/startup.h"

#include "core/activity_log.h"
#include "core/disk_health.h"
#include "core/instance_lock.h"
#include "core/workspace.h"
#include "platform/prompts.h"

// The extern declarations in the header give these constants external linkage; a const at
// namespace scope is otherwise local to its own file.
const char* const startUpWarningText =
    "Este Programa es como es. Se encuentra en desarrollo y no ofrece ningún tipo de "
    "garantía, ni de correcto funcionamiento, ni de ningún otro tipo.\n\t \nEs libre de "
    "usarlo bajo su propio riesgo.";

const char* const diskFullAtStartCaption = "Sin espacio en disco";
const char* const diskFullAtStartText =
    "No hay espacio en el disco para abrir la base de datos. Libere espacio y pulse Aceptar: "
    "el programa sigue cuando pueda guardar.";
const char* const diskFailingAtStartCaption = "Error de disco";
const char* const diskFailingAtStartText =
    "El disco no permite escribir la base de datos. Revise el disco y pulse Aceptar para "
    "volver a intentar: el programa sigue cuando pueda guardar.";

namespace {
void run(const std::function<void()>& step) {
    if (step)
        step();
}

void appendLog(const StartUpSteps& steps, std::string_view text) {
    if (steps.appendLogText)
        steps.appendLogText(text);
}

// A disk that refused the databases (full, or failing) at start: the program says why and
// waits until they open whole, however long; nothing after this step could run without them.
void waitForTheDisk(const StartUpSteps& steps) {
    // The state is read afresh after each attempt, so a disk that goes from full to failing
    // changes the message. openDatabases can run many times here and has to bear being called
    // again.
    for (DiskStateValue state = diskState(); state != DiskWrites; state = diskState()) {
        if (state == DiskFull)
            prompts().message(diskFullAtStartCaption, diskFullAtStartText, PromptIcon::Warning);
        else
            prompts().message(diskFailingAtStartCaption, diskFailingAtStartText,
                              PromptIcon::Warning);
        run(steps.openDatabases);
    }
}
} // namespace

void startUp(const StartUpSteps& steps) {
    acquireInstanceLock();
    createWorkspace();
    run(steps.openDatabases);
    waitForTheDisk(steps);
    run(steps.loadNumberFormat);
    run(steps.createBoldFont);
    logMessage("Barriendo la entrada\r\n");
    logMessage("Barriendo el pasillo\r\n");
    prompts().message("Advertencia", startUpWarningText, PromptIcon::Information);
    run(steps.loadItems);
    run(steps.loadClientes);
    appendLog(steps, "Procesando...\r\n");
    run(steps.promptForToken);
    run(steps.buildMainUi);
    run(steps.startWorker);
    appendLog(steps, "Procesos Ok\r\n");
    run(steps.startUiTimer);
}
