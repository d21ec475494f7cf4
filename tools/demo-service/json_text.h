#pragma once

#include <json/reader.h>
#include <json/writer.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Writing large JSON answers straight into text, without building a value tree first.

inline void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

inline void appendJsonNumber(std::string& out, double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    out += text;
}

inline void appendJsonNumber(std::string& out, long long value) {
    out += std::to_string(value);
}

// "key": as the start of an object member.
inline void appendJsonKey(std::string& out, std::string_view key) {
    appendJsonString(out, key);
    out += ':';
}

// Compact UTF-8 text of a value.
inline std::string toJsonText(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    builder["precision"] = 15;
    return Json::writeString(builder, value);
}

// The value, or nothing for text that is not JSON (nesting too deep included).
inline std::optional<Json::Value> parseJsonText(const std::string& text) {
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    try {
        if (reader->parse(text.data(), text.data() + text.size(), &value, &errors))
            return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}
