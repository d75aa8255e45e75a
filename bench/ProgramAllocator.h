#pragma once
// Puts a benchmark under the allocator settings the program runs with: the tunables its launcher
// gives it (glibc reads them only at a start, so the benchmark starts itself again with them;
// the engines it runs beside ours inherit them, so both sides allocate alike) and the page runs'
// threshold for mapping large blocks on their own. Header only.

#include <malloc.h>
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
        execv("/proc/self/exe", argv);
    }
    (void)mallopt(M_MMAP_THRESHOLD, kLargeBlockBytes);
}

}  // namespace bench
