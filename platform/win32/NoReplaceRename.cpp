#include "NoReplaceRename.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

#include "ScopedFd.h"

namespace win32 {

bool MakeUnlistedClaim(int folder, const std::string& leaf, bool isFolder, struct stat& made) {
    if (isFolder) {
        return ::mkdirat(folder, leaf.c_str(), 0700) == 0 && ::fstatat(folder, leaf.c_str(), &made, AT_SYMLINK_NOFOLLOW) == 0;
    }
    const ScopedFd claim(::openat(folder, leaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    return claim.valid() && ::fstat(claim.get(), &made) == 0;
}

namespace {

std::atomic<ClaimMaker> g_claimMaker{&MakeUnlistedClaim};

bool NoReplaceUnsupported(int err) { return err == EINVAL || err == ENOSYS || err == EOPNOTSUPP; }

// Claims `to` with an empty entry of the kind `from` is (a rename replaces only a file with a
// file, a folder with an empty folder); its identity, or false with errno set.
bool Claim(int fromDir, const char* from, int toDir, const char* to, struct stat& claimed) {
    struct stat source {};
    if (::fstatat(fromDir, from, &source, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(source.st_mode) && !S_ISREG(source.st_mode)) {
        errno = EOPNOTSUPP;
        return false;
    }
    // Made by its folder and leaf through the maker set, which lists it where the process has
    // scratch space: a kill before the rename then leaves nothing the next start keeps.
    const std::string path = to;
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const ScopedFd folder(::openat(toDir, parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return false;
    return g_claimMaker.load()(folder.get(), path.substr(slash + 1), S_ISDIR(source.st_mode), claimed);
}

bool StillClaimed(int toDir, const char* to, const struct stat& claimed) {
    struct stat st {};
    return ::fstatat(toDir, to, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == claimed.st_dev &&
           st.st_ino == claimed.st_ino && (st.st_mode & S_IFMT) == (claimed.st_mode & S_IFMT) &&
           (S_ISDIR(st.st_mode) || st.st_size == 0);
}

void Unclaim(int toDir, const char* to, const struct stat& claimed) {
    if (StillClaimed(toDir, to, claimed)) (void)::unlinkat(toDir, to, S_ISDIR(claimed.st_mode) ? AT_REMOVEDIR : 0);
}

}  // namespace

void SetClaimMaker(ClaimMaker maker) { g_claimMaker = maker != nullptr ? maker : &MakeUnlistedClaim; }

bool RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    if (::renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return true;
    if (!NoReplaceUnsupported(errno)) return false;
    struct stat claimed {};
    if (!Claim(fromDir, from, toDir, to, claimed)) return false;
    // Someone who ignores the claim may have put their own entry there meanwhile: it stays.
    if (!StillClaimed(toDir, to, claimed)) {
        errno = EEXIST;
        return false;
    }
    if (::renameat(fromDir, from, toDir, to) == 0) return true;
    const int err = errno;
    Unclaim(toDir, to, claimed);
    errno = err;
    return false;
}

}  // namespace win32
