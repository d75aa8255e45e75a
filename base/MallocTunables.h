#pragma once
// The allocator settings the full program runs under. glibc reads GLIBC_TUNABLES only when a
// process starts, so the launcher sets them for the program it starts. Header only: the
// launcher links nothing of ours but the hand-off client.

#include <string>

// The page runs map blocks of this size and more on their own (mallopt(M_MMAP_THRESHOLD), see
// CPageBatchRun::KeepLargeBlocksMapped).
constexpr int kLargeBlockBytes = 128 * 1024;

// `existing` is the GLIBC_TUNABLES the program was given (null when none). Adds huge-page advice
// on large blocks: mapped on their own, each picture or coefficient buffer is fresh memory, and
// faulting it in 4 KiB at a time cost more than encoding it (a JPEG size search, 8 photos: 21
// CPU s against 6). A user's own hugetlb setting stands.
inline std::string ProgramMallocTunables(const char* existing) {
    std::string value = existing ? existing : "";
    if (value.find("glibc.malloc.hugetlb=") != std::string::npos) return value;
    if (!value.empty()) value += ':';
    return value + "glibc.malloc.hugetlb=1";
}
