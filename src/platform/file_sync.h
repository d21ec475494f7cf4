#pragma once

#include <cstdio>

// Pushes a written file's data to the disk, so that a file renamed over another after it
// survives a crash or a power cut. False when the system refused.
bool syncToDisk(std::FILE* file);
