#pragma once

#include "records/records.h"

#include <json/value.h>

#include <string>

// The number format amounts are shown with; the UI thread's alone.
extern NumberFormat currentNumberFormat;

void upsertConfig(const std::string& name, const std::string& value);
// Stores each {"var","value"} of the answer's "config" list.
void upsertConfigAnswer(const Json::Value& answer);
std::string readConfig(const std::string& key);
int32_t readNumdec();
NumberFormat loadNumberFormat();
