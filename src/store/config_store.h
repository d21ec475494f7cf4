#pragma once

#include "store/records.h"

#include <string>

// The number format amounts are shown with; the UI thread's alone.
extern NumberFormat currentNumberFormat;

void upsertConfig(const std::string& name, const std::string& value);
std::string readConfig(const std::string& key);
int32_t readNumdec();
NumberFormat loadNumberFormat();
