// "getcotizaciones" and "getcotizacionid" answers.
#include "fuzz_workspace.h"
#include "store/json_read.h"
#include "store/quotation_store.h"

// Tries the answer as an array of quotations, then whole as a single one, with another second
// argument.
void readAnswer(const Json::Value& answer) {
    for (Json::ArrayIndex i = 0; i < arraySize(answer); ++i)
        saveCotizacionJson(answer[i], 1);
    saveCotizacionJson(answer, 0);
}
