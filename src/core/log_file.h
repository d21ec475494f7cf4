#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// The activity log on disk, for support: every text the log view shows, in a file that is
// renamed aside once it reaches `maxBytes` ("bitacora.log" becomes "bitacora.log.1", and so on),
// keeping `keptFiles` older ones. Text the disk refuses is kept (up to maxPendingBytes) and
// written with the next text it takes; the program goes on either way.
class RotatingLogFile {
  public:
    explicit RotatingLogFile(std::string path, uint64_t maxBytes = uint64_t{8} << 20,
                             int keptFiles = 4);
    void append(std::string_view text);
    static constexpr size_t maxPendingBytes = size_t{1} << 20;

  private:
    bool open();
    void rotate();

    std::string path_;
    uint64_t maxBytes_;
    int keptFiles_;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_{nullptr, &std::fclose};
    uint64_t size_ = 0;
    std::string pending_;
};
