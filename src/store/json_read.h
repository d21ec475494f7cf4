#pragma once

#include <json/value.h>

#include <cstdint>
#include <string>

// Reading members of the service's JSON without ever throwing: a member that is missing, null
// or of a type the conversion cannot take reads as 0, 0.0 or empty text.

// The member of an object, or null when value is not an object or has no such member.
const Json::Value& member(const Json::Value& value, const char* key);
// The element of an array, or null.
const Json::Value& element(const Json::Value& value, Json::ArrayIndex index);
// Number of elements of an array; 0 for anything else.
Json::ArrayIndex arraySize(const Json::Value& value);

// "number": an integer, a real truncated toward zero, true/false as 1/0, or a string that is
// wholly such a number ("7", "-3", "99.50").
int64_t readNumber64(const Json::Value& value);
// "number" used as a signed 32-bit integer (ids).
int32_t readNumber(const Json::Value& value);
// "real": a number as a double, or a string that is wholly a number.
double readReal(const Json::Value& value);
// "text": a string, a number as its decimal text, true/false as "true"/"false".
std::string readText(const Json::Value& value);

inline int64_t readNumber64(const Json::Value& object, const char* key) {
    return readNumber64(member(object, key));
}
inline int32_t readNumber(const Json::Value& object, const char* key) {
    return readNumber(member(object, key));
}
inline double readReal(const Json::Value& object, const char* key) {
    return readReal(member(object, key));
}
inline std::string readText(const Json::Value& object, const char* key) {
    return readText(member(object, key));
}
