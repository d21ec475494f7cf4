#include "sync/answer_prefetch.h"

#include "core/disk_health.h"
#include "core/process_exit.h"
#include "core/work_progress.h"
#include "sync/service_api.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

void removeFile(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

} // namespace

AnswerPrefetch::AnswerPrefetch(size_t ahead) : ahead_(std::max<size_t>(ahead, 1)) {}

AnswerPrefetch::~AnswerPrefetch() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        abandonDownload_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
    for (const Entry& entry : entries_)
        removeFile(entry.path);
}

void AnswerPrefetch::queue(const std::string& url) {
    const std::string path =
        answerFilePath("respuesta-adelantada-" + std::to_string(queuedEver_ + 1));
    {
        std::lock_guard lock(mutex_);
        ++queuedEver_;
        entries_.push_back(Entry{url, path, Entry::State::Queued, {}});
    }
    changed_.notify_all();
    if (thread_.joinable())
        return;
    try {
        thread_ =
            std::thread([this] { runWithLastResort("la descarga adelantada", [this] { run(); }); });
    } catch (const std::system_error&) {
        // No thread to spare: nothing is downloaded ahead, and each read fetches its own.
        std::lock_guard lock(mutex_);
        entries_.clear();
    }
}

AnswerPrefetch::Entry* AnswerPrefetch::nextToDownload() {
    const size_t allowed = std::min(ahead_, entries_.size());
    for (size_t i = 0; i < allowed; ++i) {
        if (entries_[i].state == Entry::State::Queued)
            return entries_[i].wanted || !anyDiskRefusal() ? &entries_[i] : nullptr;
        if (entries_[i].state == Entry::State::Downloading)
            return nullptr; // one at a time, in order
    }
    return nullptr;
}

void AnswerPrefetch::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Nothing tells this thread when the disk takes writes again: it looks now and then.
        while (!changed_.wait_for(lock, std::chrono::milliseconds(100),
                                  [this] { return stopping_ || nextToDownload(); })) {
        }
        if (stopping_)
            return;
        Entry& next = *nextToDownload();
        next.state = Entry::State::Downloading;
        const std::string url = next.url;
        const std::string path = next.path;
        abandonDownload_ = false;
        lock.unlock();
        // Told to the disk's health as the worker's answer: a later one clears it.
        // Shown while it downloads, not only while the worker waits for it: the progress line
        // must not read "Cambios: 0 de 1" through a download ahead.
        StreamedAnswer downloaded = [&] {
            const AnswerDownloadShown shown(answerTopicOf(url), path);
            return downloadAnswer(url, path, "respuesta.json.tmp", &abandonDownload_);
        }();
        lock.lock();
        // A read may have dropped it meanwhile: then its file is nobody's.
        const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                        [&](const Entry& e) { return e.path == path; });
        if (entry == entries_.end()) {
            lock.unlock();
            removeFile(path);
            lock.lock();
            continue;
        }
        entry->state = Entry::State::Done;
        entry->downloaded = std::move(downloaded);
        changed_.notify_all();
    }
}

std::optional<std::string> AnswerPrefetch::drop(Entry& entry) {
    if (entry.state != Entry::State::Downloading)
        return entry.path;
    abandonDownload_ = true; // the thread removes its file when the transfer ends
    return std::nullopt;
}

StreamedAnswer AnswerPrefetch::read(const std::string& url, const StreamedArray& how) {
    std::unique_lock lock(mutex_);
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& e) { return e.url == url; });
    if (found == entries_.end()) {
        lock.unlock();
        return fetchStreamedAnswer(url, how);
    }
    // Read out of order: those passed over will not be read, and must not hold the one wanted.
    std::vector<std::string> passedFiles;
    for (auto passed = entries_.begin(); passed != found; ++passed)
        if (auto file = drop(*passed))
            passedFiles.push_back(std::move(*file));
    entries_.erase(entries_.begin(), found);
    entries_.front().wanted = true;
    changed_.notify_all();
    const auto done = [this] { return entries_.front().state == Entry::State::Done; };
    if (!done()) {
        const AnswerDownloadShown shown(answerTopicOf(url), entries_.front().path);
        changed_.wait(lock, done);
    }
    Entry taken = std::move(entries_.front());
    entries_.pop_front();
    lock.unlock();
    changed_.notify_all(); // a place ahead is free
    for (const std::string& file : passedFiles)
        removeFile(file);

    StreamedAnswer answer = std::move(taken.downloaded);
    if (answer.outcome == StreamedAnswer::Outcome::Stored)
        answer = readStreamedAnswerShown(url, taken.path, how);
    removeFile(taken.path);
    return answer;
}
