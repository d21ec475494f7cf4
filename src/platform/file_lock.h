#pragma once

#include <string>

enum class FileLockResult { Granted, Refused, CannotOpen };

// Opens (creating it if needed) the file and takes an exclusive lock without waiting. A granted
// lock is held until the process ends; the operating system drops it even when the process is
// killed.
FileLockResult lockFileForProcessLifetime(const std::string& path);
