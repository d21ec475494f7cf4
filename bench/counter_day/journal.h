#pragma once

#include <json/value.h>

#include <filesystem>
#include <mutex>

// RUN/journal.jsonl: one JSON object a line, appended with one write() and made durable before
// the next, so that a SIGKILL leaves at most a torn last line. Any thread may write.
class Journal {
  public:
    explicit Journal(const std::filesystem::path& path);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // The "start" lines the journal held when it was opened: the lives lived before this one.
    int earlierLives() const { return earlierLives_; }
    void setLife(int life) { life_ = life; }
    int life() const { return life_; }

    // Adds "t" (ms since the epoch) and "life", then appends the line.
    void write(Json::Value line);

  private:
    int fd_ = -1;
    int earlierLives_ = 0;
    int life_ = 0;
    std::mutex mutex_;
};

// Milliseconds since the epoch.
long long epochMs();
