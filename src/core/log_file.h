#pragma once

#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

// How much of the log is kept on disk: at most `fileBytes` + `keptBytes`, and for a moment
// `fileBytes` more while a file set aside is compressed. The program's lines average 47 to 60
// bytes and compress about 17 to 1: a busy counter's week, 5,000,000 lines, takes 36 files
// and about 17 MiB of them.
struct LogFileLimits {
    uint64_t fileBytes = uint64_t{8} << 20;  // the file written to
    int keptFiles = 64;                      // older files, compressed
    uint64_t keptBytes = uint64_t{48} << 20; // their total on disk
};

// The activity log on disk, for support: every text the log view shows, in a file that is set
// aside once it reaches `fileBytes` ("bitacora.log" becomes "bitacora.log.1.gz", compressed as
// logrotate does, the older ones ".2.gz" and so on). The oldest go once there are more than
// `keptFiles` of them or they take more than `keptBytes`. A file set aside is compressed on a
// thread of its own; one the program left uncompressed when it ended is compressed at the next
// start. Text the disk refuses is kept and written with the next text it takes; the program
// goes on either way. Past maxPendingBytes the lines are dropped from the middle: the first ones
// (why the disk refused) and the newest stay, with one line that says how many went.
class RotatingLogFile {
  public:
    explicit RotatingLogFile(std::string path, LogFileLimits limits = {});
    ~RotatingLogFile(); // waits for the compression under way
    RotatingLogFile(const RotatingLogFile&) = delete;
    RotatingLogFile& operator=(const RotatingLogFile&) = delete;

    // Both callable from any thread: the program's end may come on the worker's.
    void append(std::string_view text);
    // Waits until the file set aside last is compressed: at the program's end.
    void finishCompression();
    static constexpr size_t maxPendingBytes = size_t{1} << 20;

  private:
    void write(std::string_view text);
    void waitForCompression();
    bool open();
    void rotate();
    void compressInBackground();
    std::string aside(int n) const;
    void hold(std::string_view text);

    std::mutex mutex_;
    std::string path_;
    LogFileLimits limits_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
    uint64_t size_ = 0;
    std::future<void> compressing_;
    std::string pending_;
    size_t pendingHead_ = 0;    // bytes of pending_ kept first, once lines were dropped
    uint64_t droppedLines_ = 0; // dropped after the head
};
