#include "journal.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Counts the "start" lines; a torn line (the last one, after a kill) is skipped.
int countStarts(const std::filesystem::path& path, bool& endsTorn) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    endsTorn = !text.empty() && text.back() != '\n';
    std::istringstream lines(text);
    std::string line;
    int starts = 0;
    const Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    while (std::getline(lines, line)) {
        Json::Value value;
        std::string errors;
        if (!reader->parse(line.data(), line.data() + line.size(), &value, &errors) ||
            !value.isObject())
            continue;
        const Json::Value& kind = value["kind"];
        if (kind.isString() && kind.asString() == "start")
            ++starts;
    }
    return starts;
}

bool writeAll(int fd, const std::string& text) {
    // One write() for the whole line: a kill tears at most this one.
    const ssize_t written = ::write(fd, text.data(), text.size());
    return written == static_cast<ssize_t>(text.size());
}

} // namespace

long long epochMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Journal::Journal(const std::filesystem::path& path) {
    bool torn = false;
    earlierLives_ = countStarts(path, torn);
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        std::perror("counter_day_counter: journal");
        return;
    }
    // The line a kill tore ends here, so that the next one starts on its own line.
    if (torn && writeAll(fd_, "\n"))
        ::fdatasync(fd_);
}

Journal::~Journal() {
    if (fd_ >= 0)
        ::close(fd_);
}

void Journal::write(Json::Value line) {
    line["t"] = static_cast<Json::Int64>(epochMs());
    line["life"] = life_;
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    std::string text = Json::writeString(builder, line);
    text += '\n';
    const std::lock_guard lock(mutex_);
    if (fd_ < 0)
        return;
    if (writeAll(fd_, text))
        ::fdatasync(fd_);
}
