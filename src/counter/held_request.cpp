/*
 * Picks the text for the cause and the kind of request, then writes it to the log before showing
 * the box.
 */
#include "counter/held_request.h"

#include "core/activity_log.h"

#include <string>

void tellRequestHeld(const CounterDesk& desk, HeldRequest request, HoldCause cause) {
    std::string text;
    // A new cause needs its own case: without one the text stays empty.
    switch (cause) {
    case HoldCause::DoubtNotRecorded:
        text = request == HeldRequest::Save
                   ? "No se pudo anotar el envío en este equipo: la cotización no se envió al "
                     "servidor. Revise el disco e intente de nuevo."
                   : "No se pudo anotar el pedido de factura en este equipo: la factura no se "
                     "pidió. Revise el disco e intente de nuevo.";
        break;
    }
    logMessage(text + "\r\n");
    desk.prompts.message("Info", text, PromptIcon::Warning);
}
