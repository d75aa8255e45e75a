#include "RuntimeDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "WinTypes.h"

namespace win32 {

bool IsPrivateEntry(const struct stat& st) { return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0; }

bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && IsPrivateEntry(st);
}

std::string RuntimeDir() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/') {
        std::string dir = xdg;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        if (IsPrivateFolder(dir)) return dir;
    }
    // /tmp is shared: the folder may already exist, made by someone else to catch our files;
    // only a folder that passes the same check is used.
    const std::string fallback = "/tmp/pellora-runtime-" + std::to_string(::geteuid());
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST) {
        SetLastErrorFromErrno(errno);
        return {};
    }
    if (!IsPrivateFolder(fallback)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return {};
    }
    return fallback;
}

}  // namespace win32
