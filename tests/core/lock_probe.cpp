// A tiny program for the instance lock tests: takes the lock like the client does, then either
// exits or holds it until killed.
#include "core/instance_lock.h"
#include "core/workspace.h"

#include <cstdio>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    acquireInstanceLock();
    if (mode != "lock-only")
        createWorkspace();
    std::printf("running\n");
    std::fflush(stdout);
    if (mode == "hold" || mode == "lock-only")
        for (;;)
            ::pause();
    return 0;
}
