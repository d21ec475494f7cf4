#include "store/json_read.h"

#include <cmath>
#include <limits>

namespace {
const Json::Value nullValue;
}

const Json::Value& member(const Json::Value& value, const char* key) {
    if (!value.isObject())
        return nullValue;
    const Json::Value* found = value.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : nullValue;
}

const Json::Value& element(const Json::Value& value, Json::ArrayIndex index) {
    if (!value.isArray() || index >= value.size())
        return nullValue;
    return value[index];
}

Json::ArrayIndex arraySize(const Json::Value& value) {
    return value.isArray() ? value.size() : 0;
}

int64_t readNumber64(const Json::Value& value) {
    switch (value.type()) {
    case Json::intValue:
        return value.asInt64();
    case Json::uintValue:
        return static_cast<int64_t>(value.asUInt64());
    case Json::realValue: {
        const double d = std::trunc(value.asDouble());
        // Out of range or not a number: nothing usable.
        if (!(d > -9.2e18 && d < 9.2e18))
            return 0;
        return static_cast<int64_t>(d);
    }
    case Json::booleanValue:
        return value.asBool() ? 1 : 0;
    default:
        return 0;
    }
}

int32_t readNumber(const Json::Value& value) {
    return static_cast<int32_t>(readNumber64(value));
}

double readReal(const Json::Value& value) {
    switch (value.type()) {
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
        return value.asDouble();
    case Json::booleanValue:
        return value.asBool() ? 1.0 : 0.0;
    default:
        return 0.0;
    }
}

std::string readText(const Json::Value& value) {
    switch (value.type()) {
    case Json::stringValue:
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue:
    case Json::booleanValue:
        return value.asString();
    default:
        return {};
    }
}
