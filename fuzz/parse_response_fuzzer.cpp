#include "fuzz_workspace.h"

#include <json/writer.h>

void readAnswer(const Json::Value& answer) {
    // Whatever was parsed can be walked and written back.
    Json::StreamWriterBuilder builder;
    (void)Json::writeString(builder, answer);
}
