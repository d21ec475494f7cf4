#pragma once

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

// What the window read at one moment.
struct WorkSample {
    std::optional<AnswerDownload> answer;
    int64_t picturesQueued = 0;
    uint64_t picturesQueuedEver = 0; // every picture task queued since the start
    int64_t changesPending = 0;
    uint64_t changesReceivedEver = 0; // every notification stored since the start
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
    // Nothing when nothing is pending. A download comes first, then the changes (the worker
    // takes them before pictures), then the pictures.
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
