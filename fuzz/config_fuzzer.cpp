// "getconfig" answers.
#include "fuzz_workspace.h"
#include "store/config_store.h"

// Stores the answer as configuration, then loads the number format.
void readAnswer(const Json::Value& answer) {
    upsertConfigAnswer(answer);
    (void)loadNumberFormat();
}
