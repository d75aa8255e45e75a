/*
 * Deletes a tree depth first by mutual recursion: ClearFolderAt passes each name to RemoveEntryAt,
 * which unlinks it or opens the folder and calls back.
 */
#include "FolderTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "ScopedDir.h"

namespace win32 {

bool ClearFolderAt(int folderFd, dev_t treeDev) {
    ScopedDir dir(::fdopendir(folderFd));
    // fdopendir takes the descriptor over only when it succeeds.
    if (!dir) {
        ::close(folderFd);
        return false;
    }
    bool ok = true;
    const int fd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        // RemoveEntryAt stands before ok so that it runs even after an earlier failure.
        ok = RemoveEntryAt(fd, entry->d_name, treeDev) && ok;
    }
    return ok;
}

bool RemoveEntryAt(int parentFd, const char* name, dev_t treeDev) {
    struct stat st {};
    // An entry that has already vanished counts as removed.
    if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(parentFd, name, 0) == 0 || errno == ENOENT;
    if (st.st_dev != treeDev) return false;
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool cleared = ClearFolderAt(fd, treeDev);
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 && cleared;
}

}  // namespace win32
