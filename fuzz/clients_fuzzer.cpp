// "getclientes" and "getClienteId" answers.
#include "fuzz_workspace.h"
#include "store/client_store.h"
#include "store/json_read.h"

// Stores each client found in the answer's "clientes" array, passing over those whose id reads as
// 0.
void readAnswer(const Json::Value& answer) {
    const Json::Value& clientes = member(answer, "clientes");
    for (Json::ArrayIndex i = 0; i < arraySize(clientes); ++i)
        if (const Cliente c = clienteFromJson(clientes[i]); c.id != 0)
            upsertCliente(c);
}
