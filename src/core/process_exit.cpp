#include "core/process_exit.h"

#include <cstdio>
#include <cstdlib>

void endProcess(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}
