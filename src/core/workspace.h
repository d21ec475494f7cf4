#pragma once

#include <string>

// The data directory, relative to the current working directory.
std::string dataDir();

// dataDir() + "/" + name.
std::string dataPath(const std::string& name);

// Creates the data directory and its sub-directories; queues the sound download when the
// sounds directory has to be created.
void createWorkspace();
