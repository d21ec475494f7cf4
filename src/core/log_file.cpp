#include "core/log_file.h"

#include "core/gzip_file.h"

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
    if (compressing_.valid())
        compressing_.wait();
    compressing_ = {};
}

void RotatingLogFile::compressInBackground() {
    finishCompression();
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
    finishCompression();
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
    if (text.empty())
        return;
    // What the disk refused (full, or the folder not there yet) waits for the next text, as
    // much of it as the cap allows: the lines that say why the disk was full reach the file.
    pending_ += text;
    if (pending_.size() > maxPendingBytes) {
        const size_t cut = pending_.find('\n', pending_.size() - maxPendingBytes);
        pending_.erase(0, cut == std::string::npos ? pending_.size() : cut + 1);
    }
    if (pending_.empty() || !open())
        return;
    if (size_ > 0 && size_ + pending_.size() > limits_.fileBytes) {
        rotate();
        if (!open())
            return;
    }
    if (std::fwrite(pending_.data(), 1, pending_.size(), file_.get()) != pending_.size() ||
        std::fflush(file_.get()) != 0) {
        file_.reset(); // tried again with the next text
        // Whatever part of it got in goes: the next try writes it whole, once.
        std::error_code ignored;
        if (fs::file_size(path_, ignored) > size_)
            fs::resize_file(path_, size_, ignored);
        return;
    }
    size_ += pending_.size();
    pending_.clear();
}
