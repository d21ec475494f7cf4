// "getnotif" answers, read as the worker reads them: a stream of elements.
#define QUILTRA_FUZZ_OWN_INPUT
#include "fuzz_workspace.h"
#include "store/database.h"
#include "sync/polling.h"
#include "sync/streamed_answer.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    prepareFuzzWorkspace();
    {
        std::FILE* file = std::fopen("respuesta.json", "wb");
        if (!file)
            std::abort();
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    StreamedArray elements;
    elements.maxElementBytes = 4096;
    elements.onElement = [](const Json::Value& element) { storeNotification(element, 1); };
    readStreamedAnswer("respuesta.json", elements);
    execStatement(inboxDb(), "DELETE FROM entrada");
    return 0;
}
