#pragma once
// The allocator settings the full program runs under. glibc reads GLIBC_TUNABLES only when a
// process starts, so the launcher sets them for the program it starts. Header only: the
// launcher links nothing of ours but the hand-off client.

#include <string>

// `existing` is the GLIBC_TUNABLES the program was given (null when none); a setting the user
// gave stands. Adds:
// - one arena for every thread: malloc_trim at a run's end gives back the main arena's top and
//   its free pages, but not a thread arena's top, where the workers' arenas kept a run's
//   pictures and frames (50 to 115 MiB after a batch);
// - huge-page advice on large blocks: those above glibc's threshold (pixel caches) are still
//   mapped on their own, fresh memory each time, and faulting them in 4 KiB at a time can cost
//   more than encoding them.
inline std::string ProgramMallocTunables(const char* existing) {
    std::string value = existing ? existing : "";
    for (const char* tunable : {"glibc.malloc.arena_max=1", "glibc.malloc.hugetlb=1"}) {
        const std::string name(tunable, std::string(tunable).find('=') + 1);
        if (value.find(name) != std::string::npos) continue;
        if (!value.empty()) value += ':';
        value += tunable;
    }
    return value;
}
