#include "core/startup.h"

#include "core/activity_log.h"
#include "core/instance_lock.h"
#include "core/workspace.h"
#include "platform/prompts.h"

const char* const startUpWarningText =
    "Este Programa es como es. Se encuentra en desarrollo y no ofrece ningún tipo de "
    "garantía, ni de correcto funcionamiento, ni de ningún otro tipo.\n\t \nEs libre de "
    "usarlo bajo su propio riesgo.";

namespace {
void run(const std::function<void()>& step) {
    if (step)
        step();
}

void appendLog(const StartUpSteps& steps, std::string_view text) {
    if (steps.appendLogText)
        steps.appendLogText(text);
}
} // namespace

void startUp(const StartUpSteps& steps) {
    acquireInstanceLock();
    createWorkspace();
    run(steps.openDatabases);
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
