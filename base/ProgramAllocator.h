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

#include <cstdlib>
#include <cstring>

// Call first in main, before any thread starts: glibc fixes its arena limit when a thread first
// needs an arena. An arena count the user gave in GLIBC_TUNABLES stands.
inline void UseProgramAllocator() {
    const char* given = std::getenv("GLIBC_TUNABLES");
    if (given != nullptr && std::strstr(given, "glibc.malloc.arena_max=") != nullptr) return;
    mallopt(M_ARENA_MAX, 1);
}
