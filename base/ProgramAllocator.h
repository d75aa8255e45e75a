#pragma once
// The allocator setting the full program runs under, made by the program itself as it starts:
// an environment setting (GLIBC_TUNABLES) would reach everything it starts, the engines'
// workers and the programs opened for the user among them. Header only.
//
// One arena for every thread: malloc_trim at a run's end gives back the main arena's top and its
// free pages, but not a thread arena's top, where the workers' arenas kept a run's pictures and
// frames (50 to 115 MiB after a batch). No huge-page advice: on the allocator it cost the PDF
// renderer and the video engine more system time than the page faults it saved; the image
// engine's pixel caches take it where they are mapped (platform/vendor/imgconvert).

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Call first in main, before any thread starts: glibc fixes its arena limit when a thread first
// needs an arena. An arena count the user gave in GLIBC_TUNABLES stands.
inline void UseProgramAllocator() {
    const char* given = std::getenv("GLIBC_TUNABLES");
    if (given != nullptr && std::strstr(given, "glibc.malloc.arena_max=") != nullptr) return;
    mallopt(M_ARENA_MAX, 1);
}

// The malloc arenas the process has made, as malloc_info lists them (for the debug log); 0 when
// they cannot be listed.
inline int MallocArenaCount() {
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (out == nullptr) return 0;
    const bool listed = malloc_info(0, out) == 0;
    std::fclose(out);
    int arenas = 0;
    for (const char* at = text; listed && at != nullptr && (at = std::strstr(at, "<heap nr=")) != nullptr; ++at) ++arenas;
    std::free(text);
    return arenas;
}
