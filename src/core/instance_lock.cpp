#include "core/instance_lock.h"

#include "core/process_exit.h"
#include "core/workspace.h"
#include "platform/file_lock.h"
#include "platform/prompts.h"

#include <filesystem>
#include <system_error>

void acquireInstanceLock() {
    // Without the directory the lock file cannot be opened, and a first start would run
    // unprotected.
    std::error_code ignored;
    std::filesystem::create_directory(dataDir(), ignored);

    if (lockFileForProcessLifetime(dataPath("quiltra_tpv.lock")) != FileLockResult::Refused)
        return;
    prompts().message("Info", "El programa no puede ejecutarse mas de una vez a la vez",
                      PromptIcon::Information);
    endProcess(0);
}
