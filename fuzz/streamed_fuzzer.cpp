// The streamed reader of the catalogue-sized answers, over any bytes, in each of its shapes,
// with a small cap on one element so that the cap is met too.
#define QUILTRA_FUZZ_OWN_INPUT
#include "fuzz_workspace.h"
#include "store/catalog_store.h"
#include "store/client_store.h"
#include "store/quotation_store.h"
#include "sync/streamed_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareFuzzWorkspace();
    const char* const answer = writeAnswerFile(data, size);
    const auto anyRoot = [](AnswerRoot) { return std::optional<std::string>(); };
    readStreamedAnswer(answer,
                       {nullptr, anyRoot, [](const Json::Value& item) { upsertItem(item); }, 4096});
    readStreamedAnswer(answer,
                       {"clientes", anyRoot,
                        [](const Json::Value& c) { upsertCliente(clienteFromJson(c)); }, 4096});
    readStreamedAnswer(
        answer, {nullptr, anyRoot, [](const Json::Value& q) { saveCotizacionJson(q, 1); }, 4096});
    emptyStore(mainDb());
    return 0;
}
