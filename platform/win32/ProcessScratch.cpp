#include "ProcessScratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>

#include "ReadWholeFile.h"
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

bool IsRandomPart(std::string_view part) {
    if (part.size() != 8 && part.size() != 12) return false;
    for (const char c : part) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

bool IsLowerHex(std::string_view text) {
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) return false;
    }
    return true;
}

// A path a line: a backslash and a line break inside a name are escaped.
std::string EscapeLine(const std::string& path) {
    std::string line;
    for (const char c : path) {
        if (c == '\\') {
            line += "\\\\";
        } else if (c == '\n') {
            line += "\\n";
        } else {
            line += c;
        }
    }
    return line + '\n';
}

std::string UnescapeLine(std::string_view line) {
    std::string path;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            path += line[i];
            continue;
        }
        path += line[++i] == 'n' ? '\n' : line[i];
    }
    return path;
}

// Removes the listed hidden outputs of an ended process. The list is trusted no further than
// its names: only regular files with our hidden names, at absolute paths, go.
void RemoveListedOutputs(const std::string& folder) {
    std::string list;
    if (!ReadWholeFile(folder + "/" + kHiddenOutputList, list)) return;
    size_t start = 0;
    for (;;) {
        // A line without its end was cut short: it may name only part of a path.
        const size_t end = list.find('\n', start);
        if (end == std::string::npos) return;
        const std::string path = UnescapeLine(std::string_view(list).substr(start, end - start));
        start = end + 1;
        const size_t slash = path.rfind('/');
        if (path.empty() || path[0] != '/' || !IsHiddenOutputName(path.substr(slash + 1))) continue;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
}

}  // namespace

bool IsHiddenOutputName(const std::string& name) {
    constexpr std::string_view kScriptPrefix = ".img2pdf-", kScriptSuffix = ".tmp";
    if (name.size() == kScriptPrefix.size() + 16 + kScriptSuffix.size() && name.rfind(kScriptPrefix, 0) == 0 &&
        name.compare(name.size() - kScriptSuffix.size(), kScriptSuffix.size(), kScriptSuffix) == 0) {
        return IsLowerHex(std::string_view(name).substr(kScriptPrefix.size(), 16));
    }
    if (name.size() < 2 || name[0] != '.' || name == "..") return false;
    // The random part is the last dot-separated part, or the one before the extension.
    const std::string_view body = std::string_view(name).substr(1);
    const size_t lastDot = body.rfind('.');
    if (lastDot == std::string_view::npos) return false;
    if (IsRandomPart(body.substr(lastDot + 1))) return true;
    const size_t extension = body.size() - lastDot - 1;
    if (extension == 0 || extension > 16 || lastDot == 0) return false;
    const size_t dotBefore = body.rfind('.', lastDot - 1);
    if (dotBefore == std::string_view::npos) return false;
    const std::string_view random = body.substr(dotBefore + 1, lastDot - dotBefore - 1);
    return random.size() == 8 && IsRandomPart(random);
}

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
        if (!IsAbandoned(folder)) continue;
        RemoveListedOutputs(folder);
        if (RemoveTree(folder)) ++removed;
    }
    return removed;
}

void RecordHiddenOutput(const std::string& path) {
    const std::string& dir = ProcessScratchDir();
    // What lies in the scratch folder goes with it.
    if (dir.empty() || path.empty() || path.rfind(dir + "/", 0) == 0) return;
    static std::mutex mutex;
    const std::string line = EscapeLine(path);
    std::lock_guard<std::mutex> guard(mutex);
    // One write of the whole line, straight to the kernel: a kill right after it loses nothing.
    ScopedFd fd(::open((dir + "/" + kHiddenOutputList).c_str(),
                       O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return;
    (void)!::write(fd.get(), line.data(), line.size());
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
