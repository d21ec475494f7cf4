/*
 * Turns loosely typed JSON into numbers and text, falling back to zero or empty text when a value
 * has an unsuitable type. The lookups give a shared null value when the key or index is not there,
 * so their result can go straight into another lookup or a reader. Numbers sent as text pass
 * through one strict parser; where an integer is wanted, an exact whole-number parse is tried
 * first.
 */
#include "store/json_read.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace {
// The lookups return references to this object, so it has to live as long as the program; a local
// null would leave them dangling.
const Json::Value nullValue;

// A number sent as text ("7", "-3", "99.50"): the whole text must be the number. Every reader
// takes it alike, so that one service answer works for every entity or for none.
std::optional<double> numberInText(const Json::Value& value) {
    const char* begin = nullptr;
    const char* end = nullptr;
    if (!value.getString(&begin, &end) || begin == end)
        return std::nullopt;
    double number = 0;
    // The fixed format takes no exponent: "1e3" stops at the "e", so stop differs from end and the
    // text is refused. A leading space or plus sign is refused too, while "inf" and "nan" parse
    // and are caught by isfinite.
    const auto [stop, error] = std::from_chars(begin, end, number, std::chars_format::fixed);
    if (error != std::errc() || stop != end || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// Cuts towards zero: 99.5 gives 99 and -3.7 gives -3. The limits lie just inside the int64_t
// range, because casting a double beyond it is undefined. The test is written negated so that NaN,
// which fails both comparisons, gives 0 as well.
int64_t truncated(double d) {
    d = std::trunc(d);
    // Out of range or not a number: nothing usable.
    if (!(d > -9.2e18 && d < 9.2e18))
        return 0;
    return static_cast<int64_t>(d);
}
} // namespace

const Json::Value& member(const Json::Value& value, const char* key) {
    if (!value.isObject())
        return nullValue;
    // find takes the key as a begin and end pair and gives a null pointer when it is absent,
    // without adding a member.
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
    case Json::realValue:
        return truncated(value.asDouble());
    case Json::booleanValue:
        return value.asBool() ? 1 : 0;
    case Json::stringValue: {
        // Whole numbers are read exactly, beyond what a double holds.
        const char* begin = nullptr;
        const char* end = nullptr;
        int64_t whole = 0;
        if (value.getString(&begin, &end) && begin != end) {
            // "9007199254740993" is kept intact here, while a double would round it to
            // 9007199254740992. "99.50" stops at the point, falls through to numberInText and ends
            // as 99.
            const auto [stop, error] = std::from_chars(begin, end, whole);
            if (error == std::errc() && stop == end)
                return whole;
        }
        return truncated(numberInText(value).value_or(0));
    }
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
    case Json::stringValue:
        return numberInText(value).value_or(0.0);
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
        // Numbers and booleans are turned into text, so 7 reads as "7" and true as "true"; null,
        // lists and objects take the default branch and read as empty.
        return value.asString();
    default:
        return {};
    }
}
