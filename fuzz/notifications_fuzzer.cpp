// "getnotif" answers, read as the worker reads them: a stream of elements.
#define QUILTRA_FUZZ_OWN_INPUT
#include "fuzz_workspace.h"
#include "store/database.h"
#include "sync/polling.h"
#include "sync/streamed_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareFuzzWorkspace();
    const char* const answer = writeAnswerFile(data, size);
    StreamedArray elements;
    elements.maxElementBytes = 4096;
    elements.onElement = [](const Json::Value& element) { storeNotification(element, 1); };
    readStreamedAnswer(answer, elements);
    execStatement(inboxDb(), "DELETE FROM entrada");
    return 0;
}
