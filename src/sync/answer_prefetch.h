#pragma once

#include "sync/streamed_answer.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// Large answers asked for ahead: a thread of its own downloads them in the order queued, each
// into a file of its own beside the databases, while the worker reads the one before. Over a
// far link the next answer's bytes then arrive while this one is stored, not after it. The
// thread touches no store: reading, and all that is stored, stays with the worker.
class AnswerPrefetch {
  public:
    // At most this many answers downloaded or downloading beside the one being read: each is a
    // file as large as its answer.
    explicit AnswerPrefetch(size_t ahead = 2);
    // Abandons the download under way and removes every file not read.
    ~AnswerPrefetch();
    AnswerPrefetch(const AnswerPrefetch&) = delete;
    AnswerPrefetch& operator=(const AnswerPrefetch&) = delete;

    // On the worker's thread (the file goes beside its databases).
    void queue(const std::string& url);

    // The answer to url as fetchStreamedAnswer gives it, once its download ended. Answers
    // queued before it and not read are dropped; one that was not queued is fetched here.
    StreamedAnswer read(const std::string& url, const StreamedArray& how);

  private:
    struct Entry {
        std::string url;
        std::string path;
        enum class State { Queued, Downloading, Done } state = State::Queued;
        StreamedAnswer downloaded; // once Done
        bool wanted = false;       // a read waits for it
    };

    void run();
    // The first queued entry within the ones allowed ahead; none when it must wait. While the
    // disk refuses writes, only one a read waits for: the others would be refused alike.
    Entry* nextToDownload();
    // Under the lock; gives the file to remove once unlocked, if any.
    std::optional<std::string> drop(Entry& entry);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Entry> entries_; // not yet taken by a read, in order
    const size_t ahead_;
    size_t queuedEver_ = 0;
    bool stopping_ = false;
    std::atomic<bool> abandonDownload_{false};
    std::thread thread_; // started at the first answer queued
};
