/*
 * Checks the stored token against the service and asks the user for another while it is refused.
 * checkToken reads the token from the store and gives one of three results; promptForToken repeats
 * only on TokenInvalid. An unreachable or busy service ends the asking and leaves the stored token
 * as it is, since nothing was learnt about it.
 */
#include "sync/token_check.h"

#include "core/settings.h"
#include "platform/prompts.h"
#include "store/account_store.h"
#include "sync/blocking_call.h"
#include "sync/http_transport.h"
#include "sync/service_api.h"
#include <cstdint>
#include <string>

int checkToken(bool confirmed, const TokenCheckUi& ui) {
    ui.appendLogText("Check Token...\r\n");
    const std::string token = readToken();
    if (token.size() < 5)
        return TokenInvalid;
    // The demo token passes only once the user has entered it at the prompt; found in the store at
    // the first check, it leads to the question instead.
    if (token == settings().demoToken && !confirmed)
        return TokenInvalid;
    // Built before runBlocking, so that the token and idd are read on the caller's thread and only
    // the request waits.
    const std::string url = apiUrl("checktoken");
    HttpResponse response;
    runBlocking([&] { response = httpRequest(url); });
    if (response.failed) {
        ui.appendLogText("No se pudo comprobar el token, error de conexión.\n");
        return TokenUnreachable;
    }
    // A busy or failing service (429, 5xx and their pages) said nothing of the token; any
    // other answer is the service's, read as the number it should be (a 401 or 403 refuses it).
    if (response.status == 429 || response.status >= 500) {
        ui.appendLogText("No se pudo comprobar el token: el servicio respondió " +
                         std::to_string(response.status) + ".\n");
        return TokenUnreachable;
    }
    // A body that starts with no number, such as an error page, reads as 0 and is refused below.
    const int64_t iddinamico = readNumberText(response.body);
    // Checked before the narrowing to 32 bits: 2147483648 is refused here rather than stored as a
    // negative number.
    if (iddinamico <= 0 || iddinamico > INT32_MAX) {
        ui.appendLogText("Token Inválido.\r\n");
        return TokenInvalid;
    }
    writeIddinamico(static_cast<int32_t>(iddinamico));
    protectStoredToken();
    ui.appendLogText("Token Válido.\r\n");
    return TokenValid;
}

void promptForToken(const TokenCheckUi& ui) {
    int result = checkToken(false, ui);
    while (result == TokenInvalid) {
        // Stored before it is checked, because checkToken and the address it builds both read the
        // token from the store.
        writeToken(ui.askForToken());
        result = checkToken(true, ui);
        if (result != TokenInvalid)
            break;
        prompts().message("Info",
                          "El token ingresado no es válido.\nPuede obtenerlo en Quiltra / Login / "
                          "Configurar / Token",
                          PromptIcon::Information);
    }
    if (result == TokenUnreachable)
        prompts().message("Info", "No hubo conexión con Quiltra", PromptIcon::Information);
    // Accepted but not stored: said plainly, and the program goes on with it.
    if (const auto why = tokenKeptForThisRunBecause(); why && result != TokenInvalid)
        prompts().message("Info",
                          "El token es válido, pero no se pudo guardar protegido:\n" + *why +
                              "\n\nEl programa funcionará mientras esté abierto y pedirá el "
                              "token otra vez al volver a abrirlo.",
                          PromptIcon::Warning);
}
