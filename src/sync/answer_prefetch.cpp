#include "sync/answer_prefetch.h"

#include "core/work_progress.h"
#include "sync/service_api.h"

#include <algorithm>
#include <filesystem>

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
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
}

AnswerPrefetch::Entry* AnswerPrefetch::nextToDownload() {
    const size_t allowed = std::min(ahead_, entries_.size());
    for (size_t i = 0; i < allowed; ++i) {
        if (entries_[i].state == Entry::State::Queued)
            return &entries_[i];
        if (entries_[i].state == Entry::State::Downloading)
            return nullptr; // one at a time, in order
    }
    return nullptr;
}

void AnswerPrefetch::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || nextToDownload(); });
        if (stopping_)
            return;
        Entry& next = *nextToDownload();
        next.state = Entry::State::Downloading;
        const std::string url = next.url;
        const std::string path = next.path;
        abandonDownload_ = false;
        lock.unlock();
        StreamedAnswer downloaded = downloadAnswer(url, path, &abandonDownload_);
        lock.lock();
        // A read may have dropped it meanwhile: then its file is nobody's.
        const auto entry = std::find_if(entries_.begin(), entries_.end(),
                                        [&](const Entry& e) { return e.path == path; });
        if (entry == entries_.end()) {
            removeFile(path);
            continue;
        }
        entry->state = Entry::State::Done;
        entry->downloaded = std::move(downloaded);
        changed_.notify_all();
    }
}

void AnswerPrefetch::drop(Entry& entry) {
    if (entry.state == Entry::State::Downloading)
        abandonDownload_ = true; // the thread removes its file when the transfer ends
    else
        removeFile(entry.path);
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
    for (auto passed = entries_.begin(); passed != found; ++passed)
        drop(*passed);
    entries_.erase(entries_.begin(), found);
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

    StreamedAnswer answer = std::move(taken.downloaded);
    if (answer.outcome == StreamedAnswer::Outcome::Stored)
        answer = readStreamedAnswer(taken.path, how);
    removeFile(taken.path);
    return answer;
}
