// "gettipocobro" and "gettipocobroid" answers.
#include "fuzz_workspace.h"
#include "store/catalog_store.h"

// Stores one answer as list prices and as tipos de cobro, then reads the latter.
void readAnswer(const Json::Value& answer) {
    upsertListPrices(1, answer);
    replaceTiposDeCobro(answer);
    (void)readTiposDeCobro();
}
