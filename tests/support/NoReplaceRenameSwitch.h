#pragma once
// Makes renameat2(RENAME_NOREPLACE) fail with EINVAL, as on a FAT file system mounted through
// FUSE, for every caller in the test program. Include in exactly one file of a test program:
// it defines renameat2 there, ahead of the C library's.

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace testing_support {

inline std::atomic<bool> g_noReplaceRenameUnsupported{false};

// While it lives, no rename of the process knows RENAME_NOREPLACE.
class NoReplaceRenameUnsupported {
public:
    NoReplaceRenameUnsupported() { g_noReplaceRenameUnsupported = true; }
    ~NoReplaceRenameUnsupported() { g_noReplaceRenameUnsupported = false; }
    NoReplaceRenameUnsupported(const NoReplaceRenameUnsupported&) = delete;
    NoReplaceRenameUnsupported& operator=(const NoReplaceRenameUnsupported&) = delete;
};

}  // namespace testing_support

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) noexcept {
    if ((flags & RENAME_NOREPLACE) != 0 && testing_support::g_noReplaceRenameUnsupported) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_renameat2, fromDir, from, toDir, to, flags));
}
