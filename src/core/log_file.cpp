#include "core/log_file.h"

#include <filesystem>

RotatingLogFile::RotatingLogFile(std::string path, uint64_t maxBytes, int keptFiles)
    : path_(std::move(path)), maxBytes_(maxBytes), keptFiles_(keptFiles) {}

bool RotatingLogFile::open() {
    if (file_)
        return true;
    file_.reset(std::fopen(path_.c_str(), "ab"));
    if (!file_)
        return false;
    std::error_code error;
    const auto size = std::filesystem::file_size(path_, error);
    size_ = error ? 0 : size;
    return true;
}

void RotatingLogFile::rotate() {
    file_.reset();
    std::error_code ignored;
    const auto aside = [&](int n) { return path_ + "." + std::to_string(n); };
    std::filesystem::remove(aside(keptFiles_), ignored);
    for (int n = keptFiles_ - 1; n >= 1; --n)
        std::filesystem::rename(aside(n), aside(n + 1), ignored);
    std::filesystem::rename(path_, aside(1), ignored);
    size_ = 0;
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
    if (size_ > 0 && size_ + pending_.size() > maxBytes_) {
        rotate();
        if (!open())
            return;
    }
    if (std::fwrite(pending_.data(), 1, pending_.size(), file_.get()) != pending_.size() ||
        std::fflush(file_.get()) != 0) {
        file_.reset(); // tried again with the next text
        // Whatever part of it got in goes: the next try writes it whole, once.
        std::error_code ignored;
        if (std::filesystem::file_size(path_, ignored) > size_)
            std::filesystem::resize_file(path_, size_, ignored);
        return;
    }
    size_ += pending_.size();
    pending_.clear();
}
