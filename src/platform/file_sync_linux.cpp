/*
 * Empties the stdio buffer first, because fsync covers only what has reached the kernel.
 */
#include "platform/file_sync.h"

#include <unistd.h>

bool syncToDisk(std::FILE* file) {
    return std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
}
