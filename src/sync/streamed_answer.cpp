#include "sync/streamed_answer.h"

#include "core/activity_log.h"
#include "core/disk_health.h"
#include "core/work_progress.h"
#include "core/workspace.h"
#include "store/database.h"
#include "sync/blocking_call.h"
#include "sync/busy_answer.h"
#include "sync/http_transport.h"
#include "sync/service_api.h"

#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Deeper than this is no record of the service: refused, as the whole-tree reader refuses it.
constexpr int maxDepth = 1000;

// The file as the reader sees it, ending early at a given position: a string or an element
// longer than the cap is never read into memory, it ends the answer as a broken one.
class CappedStream {
  public:
    using Ch = char;
    explicit CappedStream(rapidjson::FileReadStream& stream) : stream_(stream) {}
    Ch Peek() const { return stream_.Tell() >= limit ? '\0' : stream_.Peek(); }
    Ch Take() { return stream_.Tell() >= limit ? '\0' : stream_.Take(); }
    size_t Tell() const { return stream_.Tell(); }
    // Read only.
    Ch* PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch*) { return 0; }

    size_t limit = std::numeric_limits<size_t>::max();

  private:
    rapidjson::FileReadStream& stream_;
};

// Whether a number out of a double's range is one that lies below one: its first significant
// digit sits after the decimal point once the exponent is applied. Out of range, the two sides
// lie hundreds of powers of ten apart, so an exponent beyond a long settles it by its sign.
bool belowOne(std::string_view text) {
    const size_t exponentAt = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, exponentAt);
    long exponent = 0;
    if (exponentAt != std::string_view::npos) {
        std::string_view digits = text.substr(exponentAt + 1);
        if (!digits.empty() && digits.front() == '+')
            digits.remove_prefix(1);
        if (std::from_chars(digits.data(), digits.data() + digits.size(), exponent).ec !=
            std::errc())
            return !digits.empty() && digits.front() == '-';
    }
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const size_t significant = mantissa.find_first_of("123456789");
    if (significant == std::string_view::npos)
        return true;
    // Places of the first significant digit above the ones: 0 for "5", -1 for "0.5".
    const long places = significant < point ? static_cast<long>(point - significant) - 1
                                            : -static_cast<long>(significant - point);
    return places + exponent < 0;
}

// A JSON number in the types the whole-tree reader gives: an integer while one fits, else a
// double; none for a double out of range, which the whole-tree reader refuses too.
std::optional<Json::Value> numberValue(std::string_view text) {
    const char* const first = text.data();
    const char* const last = first + text.size();
    if (text.find_first_of(".eE") == std::string_view::npos) {
        int64_t signedValue = 0;
        if (std::from_chars(first, last, signedValue).ec == std::errc())
            return Json::Value(static_cast<Json::Int64>(signedValue));
        uint64_t unsignedValue = 0;
        if (std::from_chars(first, last, unsignedValue).ec == std::errc())
            return Json::Value(static_cast<Json::UInt64>(unsignedValue));
    }
    double value = 0;
    const std::errc error = std::from_chars(first, last, value).ec;
    if (error == std::errc())
        return Json::Value(value);
    // Too small becomes zero, as the whole-tree reader has it; too large is refused.
    if (error == std::errc::result_out_of_range && belowOne(text))
        return Json::Value(text.front() == '-' ? -0.0 : 0.0);
    return std::nullopt;
}

// Turns the reader's events into one Json::Value per element, in the same types the
// whole-tree reader gives, and hands each on (or only counts them, on the checking pass).
class ElementBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ElementBuilder> {
  public:
    ElementBuilder(const StreamedArray& how, CappedStream& stream, bool handOn)
        : how_(how), stream_(stream), handOn_(handOn) {
        stream_.limit = how_.maxElementBytes;
    }

    bool Null() {
        return moved(scalar([] { return Json::Value(); }, true));
    }
    bool Bool(bool b) {
        return moved(scalar([b] { return Json::Value(b); }));
    }
    // Numbers come as text and are converted here: the reader's own exact conversion is
    // undefined for a zero with a large exponent ("0E79").
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        const std::optional<Json::Value> value = numberValue(std::string_view(text, length));
        if (!value) {
            problem_ = "un número fuera de rango";
            return false;
        }
        return moved(scalar([&value] { return *value; }));
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        return moved(scalar([=] { return Json::Value(text, text + length); }));
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        if (!stack_.empty()) {
            if (handOn_)
                key_.assign(text, length);
        } else if (depth_ == 1 && root_ == AnswerRoot::Object && how_.member)
            memberNext_ = std::string_view(text, length) == how_.member;
        return moved(true);
    }
    bool StartObject() { return moved(open(Json::objectValue)); }
    bool EndObject(rapidjson::SizeType) { return moved(close()); }
    bool StartArray() { return moved(open(Json::arrayValue)); }
    bool EndArray(rapidjson::SizeType) { return moved(close()); }

    AnswerRoot root() const { return root_; }
    const std::string& problem() const { return problem_; }
    size_t elements() const { return elements_; }

  private:
    bool atElementLevel() const { return elementsDepth_ > 0 && depth_ == elementsDepth_; }

    // Where the reader may go before the next event: inside an element, to its start plus the
    // cap; elsewhere, the cap past here.
    bool moved(bool goOn) {
        const size_t from = stack_.empty() ? stream_.Tell() : elementStart_;
        stream_.limit = from + how_.maxElementBytes;
        return goOn;
    }

    // A value inside the element being built: added to its container.
    Json::Value& add(Json::Value value) {
        Json::Value& top = *stack_.back();
        if (top.isArray())
            return top.append(std::move(value));
        return top[key_] = std::move(value);
    }

    // The value is made only when it is handed on: the checking pass makes none.
    template <typename MakeValue> bool scalar(const MakeValue& make, bool isNull = false) {
        if (!stack_.empty()) {
            if (handOn_)
                add(make());
            return true;
        }
        if (atElementLevel()) {
            if (handOn_)
                element_ = make();
            emit();
        } else if (depth_ == 0) {
            root_ = isNull ? AnswerRoot::Null : AnswerRoot::Other;
        }
        memberNext_ = false;
        return true;
    }

    bool open(Json::ValueType type) {
        if (++depth_ > maxDepth) {
            problem_ = "anidada demasiado hondo";
            return false;
        }
        if (!stack_.empty()) {
            stack_.push_back(handOn_ ? &add(Json::Value(type)) : nullptr);
            return true;
        }
        if (depth_ - 1 == elementsDepth_ && elementsDepth_ > 0) {
            if (handOn_)
                element_ = Json::Value(type);
            stack_.push_back(&element_);
            elementStart_ = stream_.Tell();
            return true;
        }
        if (depth_ == 1) {
            root_ = type == Json::arrayValue ? AnswerRoot::Array : AnswerRoot::Object;
            if (type == Json::arrayValue && !how_.member)
                elementsDepth_ = 1;
        } else if (depth_ == 2 && memberNext_ && type == Json::arrayValue) {
            elementsDepth_ = 2;
        }
        memberNext_ = false;
        return true;
    }

    bool close() {
        --depth_;
        if (!stack_.empty()) {
            stack_.pop_back();
            if (stack_.empty())
                emit();
            return true;
        }
        if (elementsDepth_ > 0 && depth_ < elementsDepth_)
            elementsDepth_ = 0; // that array is done: what follows holds no elements
        return true;
    }

    void emit() {
        ++elements_;
        if (handOn_ && how_.onElement)
            how_.onElement(element_);
        element_ = Json::Value();
    }

    const StreamedArray& how_;
    CappedStream& stream_;
    const bool handOn_;
    AnswerRoot root_ = AnswerRoot::Null;
    int depth_ = 0;
    int elementsDepth_ = 0; // depth of the array whose children are the elements; 0: none open
    bool memberNext_ = false;
    std::vector<Json::Value*> stack_;
    std::string key_;
    Json::Value element_;
    size_t elementStart_ = 0;
    size_t elements_ = 0;
    std::string problem_;
};

// One pass over the file: checks it, and hands the elements on when asked to.
struct Pass {
    AnswerRoot root = AnswerRoot::Null;
    std::string problem;
    size_t elements = 0;
};

Pass readPass(std::FILE* file, const StreamedArray& how, bool handOn) {
    std::rewind(file);
    // A byte-order mark is skipped, as the whole-tree reader skips it.
    unsigned char mark[3] = {};
    if (std::fread(mark, 1, 3, file) != 3 || mark[0] != 0xEF || mark[1] != 0xBB || mark[2] != 0xBF)
        std::rewind(file);
    char buffer[64 * 1024];
    rapidjson::FileReadStream fileStream(file, buffer, sizeof buffer);
    CappedStream stream(fileStream);
    ElementBuilder builder(how, stream, handOn);
    rapidjson::Reader reader;
    // What the whole-tree reader accepts: comments, and anything after the root value.
    constexpr unsigned flags = rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag |
                               rapidjson::kParseCommentsFlag |
                               rapidjson::kParseNumbersAsStringsFlag;
    const rapidjson::ParseResult result = reader.Parse<flags>(stream, builder);
    Pass pass{builder.root(), builder.problem(), builder.elements()};
    if (result.IsError()) {
        pass.root = AnswerRoot::NotJson;
        if (pass.problem.empty())
            pass.problem =
                stream.Tell() >= stream.limit
                    ? "un elemento pasa de " + std::to_string(how.maxElementBytes) + " bytes"
                    : std::string("no es JSON, o llegó cortada");
    }
    return pass;
}

} // namespace

StreamedAnswer readStreamedAnswer(const std::string& path, const StreamedArray& how) {
    StreamedAnswer answer;
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        answer.outcome = StreamedAnswer::Outcome::NoAnswer;
        answer.reason = "no se pudo leer la respuesta guardada";
        return answer;
    }
    std::error_code error;
    // Like the whole-tree reader: fewer than two characters are no answer at all.
    if (std::filesystem::file_size(path, error) < 2 || error) {
        answer.root = AnswerRoot::Null;
    } else {
        // First checked whole, so that an answer broken halfway stores nothing.
        const Pass check = readPass(file.get(), how, false);
        answer.root = check.root;
        answer.reason = check.problem;
        answer.elements = check.elements;
    }
    if (const auto refusal = how.refusal ? how.refusal(answer.root) : std::nullopt) {
        answer.outcome = StreamedAnswer::Outcome::Refused;
        answer.reason = *refusal + (answer.reason.empty() ? "" : " (" + answer.reason + ")");
        return answer;
    }
    // Broken, or an element over the cap: whatever the caller accepts, nothing was stored.
    if (answer.root == AnswerRoot::NotJson) {
        answer.outcome = StreamedAnswer::Outcome::Refused;
        return answer;
    }
    if (answer.root == AnswerRoot::Null || answer.root == AnswerRoot::Other)
        return answer; // accepted, and nothing to hand on
    if (how.beforeElements)
        how.beforeElements(answer.elements);
    const Pass stored = readPass(file.get(), how, true);
    if (stored.root != answer.root || stored.elements != answer.elements) {
        answer.outcome = StreamedAnswer::Outcome::Refused;
        answer.reason = "la respuesta cambió mientras se leía";
    }
    return answer;
}

StreamedAnswer readStreamedAnswerShown(const std::string& url, const std::string& path,
                                       const StreamedArray& how) {
    AnswerStoringShown storing(answerTopicOf(url));
    StreamedArray counted = how;
    counted.beforeElements = [&](size_t elements) {
        storing.expect(static_cast<int64_t>(elements));
        if (how.beforeElements)
            how.beforeElements(elements);
    };
    counted.onElement = [&](const Json::Value& element) {
        if (how.onElement)
            how.onElement(element);
        storing.storedOne();
    };
    return readStreamedAnswer(path, counted);
}

namespace {
// Beside the databases: the disk that holds the store holds the answer on its way there.
std::string answersFolder() {
    const char* database = sqlite3_db_filename(mainDb(), "main");
    return database && *database ? std::filesystem::path(database).parent_path().string()
                                 : dataDir();
}
} // namespace

std::string answerFilePath(std::string_view name) {
    return answersFolder() + "/" + std::string(name) + ".json.tmp";
}

void removeAnswersLeftBehind() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(answersFolder(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("respuesta") && name.ends_with(".json.tmp"))
            std::filesystem::remove(entry.path(), error);
    }
}

StreamedAnswer downloadAnswer(const std::string& url, const std::string& path,
                              const std::string& place, const std::atomic<bool>* abandon) {
    StreamedAnswer answer;
    File file(std::fopen(path.c_str(), "wb"));
    HttpResponse response;
    if (file)
        response = httpRequestToFile(url, file.get(), abandon);
    else
        response = HttpResponse{true, {}, 0, errno != 0 ? errno : EIO};
    if (response.fileError != 0) {
        // The service may well have answered: the disk is what failed, and says so.
        answer.outcome = StreamedAnswer::Outcome::NotWritten;
        answer.reason = "no se pudo escribir la respuesta en " + path;
        noteDiskRefused(troubleOfErrno(response.fileError), place,
                        std::generic_category().message(response.fileError));
    } else if (response.failed) {
        answer.outcome = StreamedAnswer::Outcome::NoAnswer; // the transport logs its cause
    } else if (isBusyStatus(response.status)) {
        // Its page is no answer to read: the request goes again later.
        answer.outcome = StreamedAnswer::Outcome::Busy;
        answer.retryAfterSeconds = response.retryAfterSeconds;
        noteDiskWritten(place);
    } else {
        noteDiskWritten(place);
    }
    return answer;
}

namespace {

StreamedAnswer fetch(const std::string& url, const StreamedArray& how, std::string_view fileName,
                     bool waitAsTheWindow) {
    const std::string path = answerFilePath(fileName);
    const std::string place = std::filesystem::path(path).filename().string();
    StreamedAnswer answer;
    if (waitAsTheWindow) {
        runBlocking([&] { answer = downloadAnswer(url, path, place); });
    } else {
        const AnswerDownloadShown shown(answerTopicOf(url), path);
        answer = downloadAnswer(url, path, place);
    }
    if (answer.outcome == StreamedAnswer::Outcome::Stored)
        answer = waitAsTheWindow ? readStreamedAnswer(path, how)
                                 : readStreamedAnswerShown(url, path, how);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return answer;
}

} // namespace

StreamedAnswer fetchStreamedAnswer(const std::string& url, const StreamedArray& how) {
    return fetch(url, how, "respuesta", false);
}

StreamedAnswer fetchStreamedAnswerForWindow(const std::string& url, const StreamedArray& how,
                                            std::string_view fileName) {
    return fetch(url, how, fileName, true);
}
