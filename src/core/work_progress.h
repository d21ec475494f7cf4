#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

// How far the long work brought from the service is, for the line beside the status: read by
// the window a few times a second from what the worker leaves anyway (the file an answer is
// written to, the queued picture tasks, the rows in the inbox).

// What a large streamed answer brings.
enum class AnswerTopic { None, Catalogue, PriceLists, Clients, Quotations };

// While it lives, an answer of this topic is being downloaded into this file (by the worker, or
// ahead of it); the latest of those alive is the one shown.
class AnswerDownloadShown {
  public:
    AnswerDownloadShown(AnswerTopic topic, std::string path);
    ~AnswerDownloadShown();
    AnswerDownloadShown(const AnswerDownloadShown&) = delete;
    AnswerDownloadShown& operator=(const AnswerDownloadShown&) = delete;
};

struct AnswerDownload {
    AnswerTopic topic = AnswerTopic::None;
    int64_t bytes = 0; // arrived so far
};
// The answer under way, if any: the latest shown.
std::optional<AnswerDownload> answerDownloadUnderWay();

struct AnswerStoring {
    AnswerTopic topic = AnswerTopic::None;
    int64_t done = 0;
    int64_t total = 0; // 0: not known yet (the answer is still being checked whole)
};

// While it lives, the worker stores an answer of this topic, element by element (written by
// the worker, read by the window); the latest of those alive is the one shown.
class AnswerStoringShown {
  public:
    explicit AnswerStoringShown(AnswerTopic topic);
    ~AnswerStoringShown();
    AnswerStoringShown(const AnswerStoringShown&) = delete;
    AnswerStoringShown& operator=(const AnswerStoringShown&) = delete;

    // How many elements the answer holds, once it was found whole.
    void expect(int64_t elements) { total_ = elements; }
    void storedOne() { ++done_; }
    AnswerStoring now() const { return {topic_, done_.load(), total_.load()}; }

  private:
    AnswerTopic topic_;
    std::atomic<int64_t> done_ = 0;
    std::atomic<int64_t> total_ = 0;
};

// The answer being stored, if any: the latest shown.
std::optional<AnswerStoring> answerStoringUnderWay();

// What the window read at one moment.
struct WorkSample {
    std::optional<AnswerDownload> answer;
    int64_t picturesQueued = 0;
    uint64_t picturesQueuedEver = 0; // every picture task queued since the start
    int64_t changesPending = 0;
    uint64_t changesReceivedEver = 0; // every notification stored since the start
    std::optional<AnswerStoring> storing{};
};

struct ProgressLine {
    std::string text; // "Imágenes: 12.345 de 100.000"
    int64_t done = 0;
    int64_t total = 0; // 0: how far is not known (a download of unknown size)
};

// Turns samples into the line to show. A run of pictures or changes counts from the sample
// that found some pending after none: its total grows with what is queued meanwhile.
class WorkProgress {
  public:
    // Nothing when nothing is pending. The answer the worker stores comes first (a download
    // ahead meanwhile is the lesser news), then a download, then the changes (the worker takes
    // them before pictures), then the pictures.
    std::optional<ProgressLine> update(const WorkSample& sample);

  private:
    struct Run {
        std::optional<uint64_t> base; // the count ever queued before this run
        // done and total of the pending count, or nothing when none is pending.
        std::optional<std::pair<int64_t, int64_t>> follow(int64_t pending, uint64_t ever);
    };
    Run pictures_;
    Run changes_;
};

// 100000 -> "100.000".
std::string groupedThousands(int64_t value);
// "38 MB", "3,5 MB", "120 KB".
std::string byteSize(int64_t bytes);
