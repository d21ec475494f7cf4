/*
 * Keeps two lists of the work under way, one of downloads and one of storings, each behind its own
 * mutex, and turns samples of that work into one line of text. The constructors and destructors of
 * the shown objects enter and remove the list entries; the two query functions search from the
 * newest back and return a copy. WorkProgress::update takes such copies in a sample, together with
 * queue counts, and picks the one line to show. Only the runs of pictures and changes carry state
 * from one sample to the next.
 */
#include "core/work_progress.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

std::mutex downloadMutex;
// Every download shown, the latest last: the worker waiting for an answer and the thread that
// downloads answers ahead may both tell one.
struct ShownDownload {
    // Only an identity to find the entry again; it is compared, never dereferenced.
    const AnswerDownloadShown* owner;
    AnswerTopic topic;
    std::string path;
};
std::vector<ShownDownload> downloadsShown;

std::mutex storingMutex;
std::vector<const AnswerStoringShown*> storingShown; // the latest last

const char* topicText(AnswerTopic topic) {
    switch (topic) {
    case AnswerTopic::Catalogue:
        return "Descargando catálogo";
    case AnswerTopic::PriceLists:
        return "Descargando tarifas";
    case AnswerTopic::Clients:
        return "Descargando clientes";
    case AnswerTopic::Quotations:
        return "Descargando cotizaciones";
    case AnswerTopic::None:
        break;
    }
    // Reached for None, which update filters out before it asks for a text.
    return "";
}

const char* storingText(AnswerTopic topic) {
    switch (topic) {
    case AnswerTopic::Catalogue:
        return "Guardando catálogo";
    case AnswerTopic::PriceLists:
        return "Guardando tarifas";
    case AnswerTopic::Clients:
        return "Guardando clientes";
    case AnswerTopic::Quotations:
        return "Guardando cotizaciones";
    case AnswerTopic::None:
        break;
    }
    return "";
}

} // namespace

AnswerDownloadShown::AnswerDownloadShown(AnswerTopic topic, std::string path) {
    std::lock_guard lock(downloadMutex);
    downloadsShown.push_back({this, topic, std::move(path)});
}

AnswerDownloadShown::~AnswerDownloadShown() {
    std::lock_guard lock(downloadMutex);
    // Removed by owner rather than from the end: with two threads, the older download may finish
    // first.
    std::erase_if(downloadsShown, [this](const ShownDownload& d) { return d.owner == this; });
}

std::optional<AnswerDownload> answerDownloadUnderWay() {
    std::string path;
    AnswerTopic topic = AnswerTopic::None;
    {
        std::lock_guard lock(downloadMutex);
        // A download without a topic stays in the list but is passed over, so an older one that
        // has a topic is still found.
        const auto shown =
            std::find_if(downloadsShown.rbegin(), downloadsShown.rend(),
                         [](const ShownDownload& d) { return d.topic != AnswerTopic::None; });
        if (shown == downloadsShown.rend())
            return std::nullopt;
        topic = shown->topic;
        // Copied so that the file can be examined after the lock is released: a slow disk then
        // holds up no download that starts or ends.
        path = shown->path;
    }
    // The file the transport writes to tells how much arrived, without a count of its own.
    std::error_code missing;
    const auto size = std::filesystem::file_size(path, missing);
    // A file that is not there yet counts as 0 bytes; the download is still reported.
    return AnswerDownload{topic, missing ? 0 : static_cast<int64_t>(size)};
}

AnswerStoringShown::AnswerStoringShown(AnswerTopic topic) : topic_(topic) {
    std::lock_guard lock(storingMutex);
    // The raw pointer stays valid while listed: the object cannot be copied, and its destructor
    // takes it out under the same lock.
    storingShown.push_back(this);
}

AnswerStoringShown::~AnswerStoringShown() {
    std::lock_guard lock(storingMutex);
    std::erase(storingShown, this);
}

std::optional<AnswerStoring> answerStoringUnderWay() {
    // Under the lock: the one read cannot end meanwhile.
    std::lock_guard lock(storingMutex);
    const auto shown =
        std::find_if(storingShown.rbegin(), storingShown.rend(), [](const AnswerStoringShown* s) {
            return s->now().topic != AnswerTopic::None;
        });
    if (shown == storingShown.rend())
        return std::nullopt;
    return (*shown)->now();
}

// With 40 pending of 100 ever queued, the base becomes 60 and the result is 0 of 40. If 10 more
// are queued and 20 finish, 30 are pending of 110 ever: the total is 110 - 60 = 50, and 20 are
// done.
std::optional<std::pair<int64_t, int64_t>> WorkProgress::Run::follow(int64_t pending,
                                                                     uint64_t ever) {
    if (pending <= 0) {
        // Forgetting the base makes the next pending work start a new run from zero.
        base.reset();
        return std::nullopt;
    }
    const auto waiting = static_cast<uint64_t>(pending);
    // More may wait than were ever counted, such as 5 pending with a count of 2. The unsigned
    // subtraction would wrap around, so the base is then 0.
    if (!base)
        base = ever >= waiting ? ever - waiting : 0;
    // The total is at least what waits, which keeps the done part from going negative: 5 pending
    // with 2 ever gives 0 of 5.
    const auto total = static_cast<int64_t>(std::max(ever - *base, waiting));
    return std::pair{total - pending, total};
}

std::optional<ProgressLine> WorkProgress::update(const WorkSample& sample) {
    // Both runs are followed before any return, even when a storing or a download takes the line.
    // Otherwise a run that ended or began meanwhile would go unnoticed and its base would be
    // wrong.
    const auto pictures = pictures_.follow(sample.picturesQueued, sample.picturesQueuedEver);
    const auto changes = changes_.follow(sample.changesPending, sample.changesReceivedEver);
    if (const auto& storing = sample.storing; storing && storing->topic != AnswerTopic::None) {
        const std::string what = storingText(storing->topic);
        // While it is checked whole, before its first element, its size is not known.
        if (storing->total <= 0)
            return ProgressLine{what + "…", 0, 0};
        // Capped so that the line never shows more done than the total.
        const int64_t done = std::min(storing->done, storing->total);
        return ProgressLine{what + ": " + groupedThousands(done) + " de " +
                                groupedThousands(storing->total),
                            done, storing->total};
    }
    if (sample.answer && sample.answer->topic != AnswerTopic::None)
        return ProgressLine{std::string(topicText(sample.answer->topic)) + ": " +
                                byteSize(sample.answer->bytes),
                            0, 0};
    const auto line = [](const char* what, std::pair<int64_t, int64_t> run) {
        return ProgressLine{std::string(what) + ": " + groupedThousands(run.first) + " de " +
                                groupedThousands(run.second),
                            run.first, run.second};
    };
    if (changes)
        return line("Cambios", *changes);
    if (pictures)
        return line("Imágenes", *pictures);
    return std::nullopt;
}

// A dot goes before each digit that has a multiple of three digits left, itself included: in 12345
// that is the 3, giving "12.345". The test on i keeps 123456 from starting with a dot.
std::string groupedThousands(int64_t value) {
    const std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out = value < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += '.';
        out += digits[i];
    }
    return out;
}

// Units are decimal and fractions are cut, not rounded: 999 bytes give "0 KB" and 9990000 give
// "9,9 MB".
std::string byteSize(int64_t bytes) {
    constexpr int64_t kilo = 1000;
    constexpr int64_t mega = 1000 * kilo;
    if (bytes < mega)
        return groupedThousands(bytes / kilo) + " KB";
    if (bytes < 10 * mega) {
        // Counted in whole tenths of a megabyte: 3540000 bytes are 35 tenths, shown as "3,5 MB".
        const int64_t tenths = bytes / (mega / 10);
        return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " MB";
    }
    return groupedThousands(bytes / mega) + " MB";
}
