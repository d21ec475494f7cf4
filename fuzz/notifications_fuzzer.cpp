// "getnotif" answers.
#include "fuzz_workspace.h"
#include "store/database.h"
#include "sync/polling.h"

void readAnswer(const Json::Value& answer) {
    storeNotifications(answer);
    execStatement(inboxDb(), "DELETE FROM entrada");
}
