/*
 * Builds the paths under the data directory and creates its folders, parent first because each
 * call makes a single level.
 */
#include "core/workspace.h"

#include "core/task_queue.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::string dataDir() {
    return std::string(".") + "/" + "quiltra-data";
}

std::string dataPath(const std::string& name) {
    return dataDir() + "/" + name;
}

std::string itemPictureFileName(int32_t itemId) {
    return std::to_string(itemId) + "-40-40.bmp";
}

std::string itemImagePath(int32_t itemId) {
    return dataPath("img/" + itemPictureFileName(itemId));
}

void createWorkspace() {
    std::error_code ignored;
    fs::create_directory(dataDir(), ignored);
    fs::create_directory(dataPath("img"), ignored);
    fs::create_directory(dataPath("facturas"), ignored);
    fs::create_directory(dataPath("presupuestos"), ignored);

    const std::string sounds = dataPath("sonidos");
    // The link itself is examined, not its target, so even a link that leads nowhere counts as
    // present and no download is queued.
    if (fs::exists(fs::symlink_status(sounds, ignored)))
        return;
    fs::create_directory(sounds, ignored);
    pushTask(urgentQueue, DownloadSounds, 0);
}
