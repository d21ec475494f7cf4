// The streamed reader hands on exactly the elements the whole-tree reader would have stored,
// and refuses exactly the answers it refused, and every broken one.
#include "support/temp_dir.h"
#include "sync/http_transport.h"
#include "sync/streamed_answer.h"

#include <gtest/gtest.h>
#include <json/writer.h>

#include <fstream>

namespace {

struct Shape {
    const char* name;
    const char* member; // nullptr: the root array
    bool objectRoot;    // the root must be an object (else a list, or an empty answer)
    bool refusesOthers; // anything else is refused (else it is a list of none)
};
const Shape shapes[] = {
    {"getall", nullptr, false, true},
    {"getclientes", "clientes", true, true},
    {"getcotizaciones", nullptr, false, false},
};

struct Outcome {
    bool refused = false;
    std::vector<std::string> elements;
    bool operator==(const Outcome&) const = default;
    friend void PrintTo(const Outcome& o, std::ostream* out) {
        *out << (o.refused ? "refused" : "accepted");
        for (const auto& e : o.elements)
            *out << " " << e;
    }
};

std::string text(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["commentStyle"] = "None"; // kept by the tree, never stored
    return Json::writeString(builder, value);
}

// What the whole-tree path stored: the answer parsed into one tree, then walked.
Outcome wholeTree(const std::string& body, const Shape& shape) {
    HttpResponse response;
    response.body = body;
    response.body.push_back('\0');
    const Json::Value tree = parseResponse(response);
    Outcome outcome;
    // A broken answer stores nothing, and says so, whatever the caller accepts.
    if (isNotJsonMarker(tree)) {
        outcome.refused = true;
        return outcome;
    }
    const bool acceptable = shape.objectRoot ? tree.isObject() : tree.isArray() || tree.isNull();
    if (shape.refusesOthers && !acceptable) {
        outcome.refused = true;
        return outcome;
    }
    const Json::Value& list = shape.member ? tree.get(shape.member, Json::Value()) : tree;
    if (list.isArray())
        for (const Json::Value& element : list)
            outcome.elements.push_back(text(element));
    return outcome;
}

Outcome streamed(const std::string& path, const Shape& shape, size_t cap = 1 << 20) {
    Outcome outcome;
    StreamedArray how;
    how.member = shape.member;
    how.maxElementBytes = cap;
    how.refusal = [&](AnswerRoot root) -> std::optional<std::string> {
        const bool acceptable = shape.objectRoot
                                    ? root == AnswerRoot::Object
                                    : root == AnswerRoot::Array || root == AnswerRoot::Null;
        if (shape.refusesOthers && !acceptable)
            return "refused";
        return std::nullopt;
    };
    how.onElement = [&](const Json::Value& element) { outcome.elements.push_back(text(element)); };
    outcome.refused = readStreamedAnswer(path, how).outcome == StreamedAnswer::Outcome::Refused;
    return outcome;
}

} // namespace

TEST(StreamedAnswer, HandsOnWhatTheWholeTreeReaderStored) {
    TempWorkingDir dir;
    const std::string nested = std::string(100000, '[') + std::string(100000, ']');
    const std::string answers[] = {
        R"([{"id":1,"titulo":"Tornillo"},{"id":2,"precio":1.5,"x":[1,{"y":null}]}])",
        "",
        "[",
        "[]",
        "null",
        R"({"id":7,"clientes":[{"id":1}]})",
        R"({"otro":{"clientes":[9]},"clientes":[{"id":1,"nombre":"Ana"},{"id":2}],"fin":1})",
        R"({"clientes":5})",
        R"([1,"dos",true,null,{"id":"3"},[{"a":[]}],-7,18446744073709551615,0.1])",
        R"([{"id":1},{"id":2,"tit)",
        R"({"clientes":[{"id":1},{"id")",
        "<html><body>Internal Server Error</body></html>",
        "Warning: mysql_connect(): Too many connections <br/>",
        nested,
        "[" + nested + "]",
        R"([{"id":1}] lo que sigue no cuenta)",
        "\xEF\xBB\xBF[{\"id\":1}]",
        R"([{"id":1,"id":2},/* comentario */{"t":"\u00e1\u0000b"}])",
        "  [ ]  ",
        "7",
        R"([0E79,-0,-0.0,0.1e2,12.5,5e-324,1.7976931348623157e308,-9223372036854775808])",
        R"([9223372036854775808,-9223372036854775809,123456789012345678901234567890])",
        R"([{"precio":1e-400},-0.000000000000000000001e-310,0.1e-999999999999999999999])",
        R"([{"precio":1e400}])",
        R"([{"precio":18e307},0.018e310])",
        R"([{"precio":0.0000000000000000000000000000000001e340}])",
    };
    for (const std::string& answer : answers) {
        std::ofstream("respuesta.json", std::ios::binary) << answer;
        for (const Shape& shape : shapes)
            EXPECT_EQ(streamed("respuesta.json", shape), wholeTree(answer, shape))
                << shape.name << ": " << answer.substr(0, 80);
    }
}

// The cap bounds one element, not the answer: a list of many small elements passes, one
// element over the cap refuses the answer whole, even the elements before it.
TEST(StreamedAnswer, TheCapBoundsOneElementAndRefusesTheWholeAnswer) {
    TempWorkingDir dir;
    std::string many = "[";
    for (int i = 0; i < 2000; ++i)
        many += (i ? "," : "") + std::string(R"({"id":)") + std::to_string(i) + "}";
    many += "]";
    std::ofstream("respuesta.json", std::ios::binary) << many;
    EXPECT_EQ(streamed("respuesta.json", shapes[0], 64).elements.size(), 2000u);

    for (const std::string& large :
         {R"([{"id":1},{"id":2,"titulo":")" + std::string(500, 'x') + R"("}])",
          R"([{"id":1},")" + std::string(500, 'x') + R"("])"}) {
        std::ofstream("respuesta.json", std::ios::binary) << large;
        const Outcome outcome = streamed("respuesta.json", shapes[0], 64);
        EXPECT_TRUE(outcome.refused);
        EXPECT_TRUE(outcome.elements.empty());
    }
}
