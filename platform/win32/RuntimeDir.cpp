#include "RuntimeDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "WinTypes.h"

namespace win32 {

namespace {

// Names tried in the shared folder, in a fixed order, so that every instance of the user comes
// to the same one: another user may have made the first (or the first few) to catch our files.
constexpr int kFallbackNames = 8;

std::string FallbackName(const std::string& tempFolder, int n) {
    std::string name = tempFolder + "/pellora-runtime-" + std::to_string(::geteuid());
    return n == 0 ? name : name + "." + std::to_string(n);
}

// True when `path` is, or has just been made, a private folder of ours: a real folder of ours
// that others may enter is closed to them first (a umask or an old run left it open).
bool MakePrivate(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return false;
    return IsPrivateFolder(path);
}

}  // namespace

bool IsPrivateEntry(const struct stat& st) { return st.st_uid == ::geteuid() && (st.st_mode & 077) == 0; }

bool IsPrivateFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && IsPrivateEntry(st);
}

std::string FallbackRuntimeName(const std::string& tempFolder) { return FallbackName(tempFolder, 0); }

std::string FallbackRuntimeDir(const std::string& tempFolder) {
    // One already ours first: a name freed later by its other owner must not part instances
    // that settled on a later name.
    for (int n = 0; n < kFallbackNames; ++n) {
        if (IsPrivateFolder(FallbackName(tempFolder, n))) return FallbackName(tempFolder, n);
    }
    for (int n = 0; n < kFallbackNames; ++n) {
        if (MakePrivate(FallbackName(tempFolder, n))) return FallbackName(tempFolder, n);
    }
    SetLastError(ERROR_ACCESS_DENIED);
    return {};
}

std::string RuntimeDir() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/') {
        std::string dir = xdg;
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        if (IsPrivateFolder(dir)) return dir;
    }
    return FallbackRuntimeDir(kSharedTempFolder);
}

}  // namespace win32
