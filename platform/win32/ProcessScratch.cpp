#include "ProcessScratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "ScopedDir.h"
#include "ScopedFd.h"

namespace win32 {

namespace {

constexpr char kLockName[] = ".lock";

struct ScratchState {
    std::mutex mutex;
    std::string dir;
    ScopedFd lock;
    pid_t owner = 0;  // a forked child makes a folder of its own
};

ScratchState& State() {
    static ScratchState* state = new ScratchState;  // outlives static destructors of users
    return *state;
}

bool MakeDirs(const std::string& path) {
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty()) continue;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int RemoveEntry(const char* path, const struct stat* /*st*/, int type, struct FTW* /*ftw*/) {
    if (type == FTW_DP) {
        ::rmdir(path);
    } else {
        ::unlink(path);
    }
    return 0;
}

// A lock that can be taken means the folder's process is gone.
bool IsAbandoned(const std::string& folder) {
    ScopedFd fd(::open((folder + "/" + kLockName).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid()) {
        // No lock file: a process that died while making its folder, or not ours at all.
        struct stat st {};
        return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    return ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

std::string ScratchRoot() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (cache && cache[0] == '/') {
        base = cache;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return {};
        base = std::string(home) + "/.cache";
    }
    return base + "/PelloraRODiver/scratch";
}

const std::string& ProcessScratchDir() {
    ScratchState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    struct stat st {};
    if (!state.dir.empty() && state.owner == ::getpid() && ::lstat(state.dir.c_str(), &st) == 0) return state.dir;
    state.dir.clear();
    state.lock.Reset();
    const std::string root = ScratchRoot();
    if (root.empty()) return state.dir;
    const std::string dir = root + "/" + std::to_string(::getpid());
    if (!MakeDirs(dir)) return state.dir;
    ScopedFd lock(::open((dir + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock.valid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return state.dir;
    state.lock = std::move(lock);
    state.dir = dir;
    state.owner = ::getpid();
    // Any normal end removes it, also of programs that never call RemoveProcessScratch.
    static const bool registered = std::atexit(RemoveProcessScratch) == 0;
    (void)registered;
    return state.dir;
}

int RemoveStaleScratch() {
    const std::string root = ScratchRoot();
    if (root.empty()) return 0;
    ScopedDir dir(::opendir(root.c_str()));
    if (!dir) return 0;
    const std::string own = std::to_string(::getpid());
    int removed = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == own) continue;
        const std::string folder = root + "/" + name;
        if (IsAbandoned(folder) && RemoveTree(folder)) ++removed;
    }
    return removed;
}

void RemoveProcessScratch() {
    ScratchState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (state.dir.empty() || state.owner != ::getpid()) return;
    RemoveTree(state.dir);
    state.dir.clear();
    state.lock.Reset();
}

bool RemoveTree(const std::string& path) {
    if (path.empty() || path == "/") return false;
    ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

}  // namespace win32
