#pragma once

#include <string>

// What the command line asks for before any window exists.
enum class CommandLineAction { Run, Help, Version, Invalid };

CommandLineAction parseCommandLine(int argc, char** argv);
// The texts printed for --help and --version.
std::string helpText();
std::string versionText();
