#include "platform/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FileLockResult lockFileForProcessLifetime(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return FileLockResult::CannotOpen;
    // flock belongs to the open file description: it dies with the process, never goes stale.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return FileLockResult::Refused;
    }
    return FileLockResult::Granted; // fd stays open for the life of the process
}
