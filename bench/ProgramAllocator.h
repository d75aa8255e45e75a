#pragma once
// Puts a benchmark under the allocator settings the program runs with: the tunables its launcher
// gives it (glibc reads them only at a start, so the benchmark starts itself again with them;
// the engines it runs beside ours inherit them, so both sides allocate alike). Header only.

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "MallocTunables.h"

namespace bench {

// Call first thing in main. Returns only once the settings are in force (or could not be set).
inline void UseProgramAllocator(char** argv) {
    const char* given = std::getenv("GLIBC_TUNABLES");
    const std::string wanted = ProgramMallocTunables(given);
    if (given == nullptr || wanted != given) {
        setenv("GLIBC_TUNABLES", wanted.c_str(), 1);
        // By its own name, so the process keeps its name for the tools that look for it.
        char self[4096];
        const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
        if (length > 0) {
            self[length] = '\0';
            execv(self, argv);
        }
    }
}

}  // namespace bench
