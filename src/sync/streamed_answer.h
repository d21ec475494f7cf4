#pragma once

#include <json/value.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Answers as large as the catalogue, read as a stream: written to a temporary file as they
// arrive, checked whole with a SAX reader, and only then handed on one element at a time, so
// that memory holds one element whatever the size of the answer and a broken answer stores
// nothing.

// What the root of an answer is, as the whole-tree reader would see it.
enum class AnswerRoot {
    Null,    // empty, or shorter than two characters
    NotJson, // not JSON, or cut short: what parseResponse marks with 1
    Array,
    Object,
    Other, // a lone number, string or boolean
};

struct StreamedAnswer {
    enum class Outcome {
        Stored,     // every element was handed on
        NoAnswer,   // the service could not be reached
        Refused,    // the answer cannot be used: nothing was handed on
        NotWritten, // the disk refused the answer's file: nothing was handed on
        Busy,       // the service is busy (sync/busy_answer): nothing was handed on
    };
    Outcome outcome = Outcome::Stored;
    AnswerRoot root = AnswerRoot::Null;
    size_t elements = 0;                    // how many the answer holds
    std::string reason;                     // why it was refused
    std::optional<int> retryAfterSeconds{}; // what a busy service asked for
};

struct StreamedArray {
    // Nothing: the elements are those of the root array. A key: those of the array in that
    // member of the root object (none when it is missing or no array).
    const char* member = nullptr;
    // The refusal for a root of this kind, or nothing when it is acceptable.
    std::function<std::optional<std::string>(AnswerRoot)> refusal;
    std::function<void(const Json::Value& element)> onElement;
    // One element may not take more bytes of the answer than this.
    size_t maxElementBytes = size_t{16} * 1024 * 1024;
    // Told how many elements follow, once the answer was found whole; may be empty.
    std::function<void(size_t elements)> beforeElements{};
};

// Reads the answer in path (already downloaded) as described.
StreamedAnswer readStreamedAnswer(const std::string& path, const StreamedArray& how);

// The same for the worker, shown on the progress line as the answer of url being stored (its
// elements counted as they are handed on) while it is read.
StreamedAnswer readStreamedAnswerShown(const std::string& url, const std::string& path,
                                       const StreamedArray& how);

// Where the answer of that name is written on its way to the store: beside the databases, on
// the disk that holds the store. On the thread that owns the store's connection.
std::string answerFilePath(std::string_view name);

// Removes the worker's answer files ("respuesta...") that a run killed amid a download left
// beside the databases: at a million items they hold hundreds of megabytes. On the worker's
// thread, before its first download.
void removeAnswersLeftBehind();

// Downloads url into path, reading nothing: NoAnswer when nothing arrived (or abandon was set),
// NotWritten when the disk refused it (told to core/disk_health as place, which the next answer
// written there clears). Touches no store, so that it can wait on another thread.
StreamedAnswer downloadAnswer(const std::string& url, const std::string& path,
                              const std::string& place, const std::atomic<bool>* abandon = nullptr);

// Downloads url into a temporary file beside the databases, reads it, and removes the file.
StreamedAnswer fetchStreamedAnswer(const std::string& url, const StreamedArray& how);
// The same on the UI thread: the download waits through runBlocking (the window stays painted),
// into a file of the caller's naming, apart from the worker's that may be under way.
StreamedAnswer fetchStreamedAnswerForWindow(const std::string& url, const StreamedArray& how,
                                            std::string_view fileName);
