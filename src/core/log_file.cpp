#include "core/log_file.h"

#include "core/activity_log.h"
#include "core/gzip_file.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Compresses a file just set aside into its ".gz", then drops the oldest files until the kept
// ones are within the limits. A ".gz" beside the plain file is its finished compression: the
// program ended before the plain one was removed.
void compressAside(const std::string& plain, const std::string& path, LogFileLimits limits) {
    std::error_code ignored;
    const std::string compressed = plain + ".gz";
    if (fs::exists(plain, ignored) &&
        (fs::exists(compressed, ignored) || gzipFile(plain, compressed)))
        fs::remove(plain, ignored);
    // A file that could not be compressed (no room left) stays plain, and counts as it is.
    uint64_t total = 0;
    for (int n = 1; n <= limits.keptFiles + 1; ++n) {
        for (const std::string& name :
             {path + "." + std::to_string(n) + ".gz", path + "." + std::to_string(n)}) {
            const auto size = fs::file_size(name, ignored);
            if (ignored)
                continue;
            total += size;
            if (n > limits.keptFiles || total > limits.keptBytes)
                fs::remove(name, ignored);
        }
    }
}

} // namespace

RotatingLogFile::RotatingLogFile(std::string path, LogFileLimits limits)
    : path_(std::move(path)), limits_(limits) {
    std::error_code ignored;
    if (fs::exists(aside(1), ignored))
        compressInBackground();
}

RotatingLogFile::~RotatingLogFile() {
    finishCompression();
}

std::string RotatingLogFile::aside(int n) const {
    return path_ + "." + std::to_string(n);
}

void RotatingLogFile::finishCompression() {
    std::lock_guard lock(mutex_);
    waitForCompression();
}

void RotatingLogFile::waitForCompression() {
    if (compressing_.valid())
        compressing_.wait();
    compressing_ = {};
}

void RotatingLogFile::compressInBackground() {
    waitForCompression();
    const auto job = [plain = aside(1), path = path_, limits = limits_] {
        compressAside(plain, path, limits);
    };
    try {
        compressing_ = std::async(std::launch::async, job);
    } catch (const std::system_error&) {
        job(); // no thread to be had: here, then
    }
}

bool RotatingLogFile::open() {
    if (file_)
        return true;
    file_.reset(std::fopen(path_.c_str(), "ab"));
    if (!file_)
        return false;
    std::error_code error;
    const auto size = fs::file_size(path_, error);
    size_ = error ? 0 : size;
    return true;
}

void RotatingLogFile::rotate() {
    file_.reset();
    // The file set aside before is compressed by now, nearly always: 8 MiB of log lines take
    // far longer to come than to compress.
    waitForCompression();
    std::error_code ignored;
    for (int n = limits_.keptFiles; n >= 1; --n) {
        fs::rename(aside(n) + ".gz", aside(n + 1) + ".gz", ignored);
        fs::rename(aside(n), aside(n + 1), ignored);
    }
    fs::rename(path_, aside(1), ignored);
    size_ = 0;
    compressInBackground();
}

void RotatingLogFile::append(std::string_view text) {
    std::lock_guard lock(mutex_);
    write(text);
}

void RotatingLogFile::write(std::string_view text) {
    if (text.empty())
        return;
    // What the disk refused (full, or the folder not there yet) waits for the next text.
    hold(text);
    if (pending_.empty() || !open())
        return;
    std::string dropped;
    if (droppedLines_ > 0)
        dropped = formatLogLine(std::time(nullptr),
                                "Se omitieron " + std::to_string(droppedLines_) +
                                    " líneas del registro que el disco no guardó.\r\n");
    const std::string_view head = std::string_view(pending_).substr(0, pendingHead_);
    const std::string_view rest = std::string_view(pending_).substr(pendingHead_);
    const size_t bytes = pending_.size() + dropped.size();
    if (size_ > 0 && size_ + bytes > limits_.fileBytes) {
        rotate();
        if (!open())
            return;
    }
    const auto put = [this](std::string_view part) {
        return std::fwrite(part.data(), 1, part.size(), file_.get()) == part.size();
    };
    if (!put(head) || !put(dropped) || !put(rest) || std::fflush(file_.get()) != 0) {
        file_.reset(); // tried again with the next text
        // Whatever part of it got in goes: the next try writes it whole, once.
        std::error_code ignored;
        if (fs::file_size(path_, ignored) > size_)
            fs::resize_file(path_, size_, ignored);
        return;
    }
    size_ += bytes;
    pending_.clear();
    pendingHead_ = 0;
    droppedLines_ = 0;
}

void RotatingLogFile::hold(std::string_view text) {
    pending_ += text;
    if (pending_.size() <= maxPendingBytes)
        return;
    // The first lines held say why the disk refused: half the room stays theirs.
    if (droppedLines_ == 0) {
        const size_t lineEnd = pending_.rfind('\n', maxPendingBytes / 2 - 1);
        pendingHead_ = lineEnd == std::string::npos ? 0 : lineEnd + 1;
    }
    // Whole lines go from just after the head, the oldest of the rest first; a sixteenth more
    // than needed, so that the held text is not moved for every line.
    const size_t excess = pending_.size() - maxPendingBytes + maxPendingBytes / 16;
    const size_t lineEnd = pending_.find('\n', pendingHead_ + excess - 1);
    const size_t end = lineEnd == std::string::npos ? pending_.size() : lineEnd + 1;
    droppedLines_ += static_cast<uint64_t>(
        std::count(pending_.begin() + static_cast<std::ptrdiff_t>(pendingHead_),
                   pending_.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
    if (end == pending_.size() && pending_.back() != '\n')
        ++droppedLines_; // a last piece without its line end
    pending_.erase(pendingHead_, end - pendingHead_);
}
