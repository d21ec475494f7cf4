#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

// The quotation record as the service sends it, header and lines.
Json::Value quotationRecord(int64_t id, int64_t fecha, const Json::Value& header,
                            const Json::Value& lines);

// A list entry: the record without its lines.
std::string headerText(Json::Value record);
