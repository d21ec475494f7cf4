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
    if (text.empty() || !open())
        return;
    if (size_ > 0 && size_ + text.size() > maxBytes_) {
        rotate();
        if (!open())
            return;
    }
    if (std::fwrite(text.data(), 1, text.size(), file_.get()) != text.size() ||
        std::fflush(file_.get()) != 0) {
        file_.reset(); // tried again with the next text
        return;
    }
    size_ += text.size();
}
