#pragma once

#include <cstdint>
#include <string>

// The data directory, relative to the current working directory.
std::string dataDir();

// dataDir() + "/" + name.
std::string dataPath(const std::string& name);

// "<id>-40-40.bmp", the picture file of an item, and its path under "img".
std::string itemPictureFileName(int32_t itemId);
std::string itemImagePath(int32_t itemId);

// Creates the data directory and its sub-directories; queues the sound download when the
// sounds directory has to be created.
void createWorkspace();
