#include "ProcessScratch.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "DebugOutput.h"
#include "DescriptorPath.h"
#include "FolderTree.h"
#include "NoReplaceRename.h"
#include "RuntimeDir.h"
#include "ScopedDir.h"
#include "ScopedFd.h"
#include "Utf.h"

namespace win32 {

namespace {

constexpr char kLockName[] = ".lock";
// A record is read in pieces of this size, never whole.
constexpr size_t kRecordPiece = 64 * 1024;
// Far more than a process lists in its life: a larger record is not one we wrote.
constexpr off_t kRecordLimit = off_t{16} << 20;
// A device, an inode and a path of PATH_MAX bytes, each escaped.
constexpr size_t kLineLimit = 2 * PATH_MAX + 48;

// A process's folder, held open from the moment it is made: it is filled, listed and removed
// through these descriptors, never again by its path, so nothing swapped in on the way to it
// leads there.
struct HeldFolder {
    std::string dir;
    ScopedFd root;    // the folder holding it
    ScopedFd folder;  // the folder itself
    ScopedFd lock;
    std::map<std::string, ScopedFd> records;  // each record, open for its next line
};

void StepDone(const char* step);

struct ScratchState {
    std::mutex mutex;
    std::string dir;
    HeldFolder held;
    bool inRuntime = false;            // under RuntimeDir(): nowhere left to move to
    std::vector<HeldFolder> retired;   // left when a record could not be written there
    pid_t owner = 0;  // a forked child makes a folder of its own
};

ScratchState& State() {
    static ScratchState* state = new ScratchState;  // outlives static destructors of users
    return *state;
}

// The account `name`'s user id, if there is one.
std::optional<uid_t> UserIdOf(const char* name) {
    std::vector<char> buffer(16384);
    passwd entry {};
    passwd* found = nullptr;
    while (::getpwnam_r(name, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 24)) {
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr) return std::nullopt;
    return found->pw_uid;
}

// True when nobody but `owner` can be in the group `gid`: it lists no other member, and no other
// account has it as its own group (a group of one's own, as umask 002 desktops give every user).
// An unknown group counts as shared.
bool GroupHoldsOnlyItsOwner(gid_t gid, uid_t owner) {
    // The account list is read through one process-wide cursor.
    static std::mutex mutex;
    std::lock_guard<std::mutex> guard(mutex);
    std::vector<char> buffer(16384);
    group entry {};
    group* found = nullptr;
    while (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE && buffer.size() < (1u << 24)) {
        buffer.resize(buffer.size() * 2);
    }
    if (found == nullptr) return false;
    for (char** member = found->gr_mem; member != nullptr && *member != nullptr; ++member) {
        if (UserIdOf(*member) != owner) return false;
    }
    std::vector<char> accountBuffer(16384);
    passwd account {};
    passwd* next = nullptr;
    bool alone = true;
    ::setpwent();
    while (alone) {
        const int err = ::getpwent_r(&account, accountBuffer.data(), accountBuffer.size(), &next);
        if (err == ERANGE && accountBuffer.size() < (1u << 24)) {
            accountBuffer.resize(accountBuffer.size() * 2);
            continue;
        }
        if (err != 0 || next == nullptr) break;
        alone = next->pw_gid != gid || next->pw_uid == owner;
    }
    ::endpwent();
    return alone;
}

// A folder on the way to the scratch root that another user could rename or replace something
// in: not this user's or root's, or open to others' writing without the sticky bit (group write
// counts when anyone but the folder's owner can be in the group).
bool OthersMayReplaceIn(const struct stat& st) {
    if (st.st_uid != ::geteuid() && st.st_uid != 0) return true;
    if ((st.st_mode & S_ISVTX) != 0) return false;
    if ((st.st_mode & S_IWOTH) != 0) return true;
    return (st.st_mode & S_IWGRP) != 0 && !GroupHoldsOnlyItsOwner(st.st_gid, st.st_uid);
}

// `path`, its links resolved, opened from "/" one level at a time without following a link,
// while no folder on the way lets another user swap what it leads to; invalid otherwise.
ScopedFd OpenTrustedFolder(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return ScopedFd();
    const std::string full = resolved;
    ScopedFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (size_t start = 1;;) {
        struct stat st {};
        if (!folder.valid() || ::fstat(folder.get(), &st) != 0 || !S_ISDIR(st.st_mode) || OthersMayReplaceIn(st)) {
            return ScopedFd();
        }
        if (start >= full.size()) return folder;
        size_t end = full.find('/', start);
        if (end == std::string::npos) end = full.size();
        const std::string part = full.substr(start, end - start);
        start = end + 1;
        folder = ScopedFd(::openat(folder.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
}

// The folder `name` in `parent`, made 0700 when missing, opened without following a link, and
// used only while it is private to this user.
ScopedFd OpenPrivateFolderAt(int parent, const std::string& name) {
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) return ScopedFd();
    ScopedFd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!folder.valid() || ::fstat(folder.get(), &st) != 0 || !IsPrivateEntry(st)) return ScopedFd();
    return folder;
}

// A scratch root, held open.
struct OpenedRoot {
    std::string path;
    ScopedFd fd;
};

// <cache>/PelloraRODiver/scratch, while the cache folder is one nobody else can swap things in.
OpenedRoot OpenCacheRoot() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::string base;
    if (cache && cache[0] == '/') {
        base = cache;
    } else if (home && home[0] == '/') {
        base = std::string(home) + "/.cache";
    }
    if (base.empty()) return {};
    // A missing cache folder is made as a user's own would be; a made one is checked as any.
    for (size_t slash = base.find('/', 1);; slash = base.find('/', slash + 1)) {
        const std::string partial = base.substr(0, slash);
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return {};
        if (slash == std::string::npos) break;
    }
    const ScopedFd trusted = OpenTrustedFolder(base);
    if (!trusted.valid()) return {};
    const ScopedFd ours = OpenPrivateFolderAt(trusted.get(), "PelloraRODiver");
    if (!ours.valid()) return {};
    OpenedRoot root{base + "/PelloraRODiver/scratch", OpenPrivateFolderAt(ours.get(), "scratch")};
    return root.fd.valid() ? std::move(root) : OpenedRoot{};
}

// RuntimeDir()/scratch.
OpenedRoot OpenRuntimeRoot() {
    const std::string runtime = RuntimeDir();
    if (runtime.empty()) return {};
    const ScopedFd held(::open(runtime.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!held.valid() || ::fstat(held.get(), &st) != 0 || !IsPrivateEntry(st)) return {};
    OpenedRoot root{runtime + "/scratch", OpenPrivateFolderAt(held.get(), "scratch")};
    return root.fd.valid() ? std::move(root) : OpenedRoot{};
}

// A lock that can be taken means the folder's process is gone; so does a folder without one,
// of a process that died while making it.
bool IsAbandoned(int folder) {
    ScopedFd fd(::openat(folder, kLockName, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid()) return true;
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

std::string JoinPath(const std::string& folder, const std::string& leaf) {
    return (folder == "/" ? std::string() : folder) + "/" + leaf;
}

// A record line: the device and inode of the entry it names, and its path.
std::string ListingLine(const struct stat& identity, const std::string& path) {
    return std::to_string(identity.st_dev) + ' ' + std::to_string(identity.st_ino) + ' ' + EscapeLine(path);
}

// A claiming record line, written before the claim is made: the time the attempt began, in
// seconds, and the path; or, once the attempt made nothing, "- " and the path.
std::string AttemptLine(const std::string& path) { return std::to_string(::time(nullptr)) + ' ' + EscapeLine(path); }
std::string WithdrawnLine(const std::string& path) { return "- " + EscapeLine(path); }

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

void LogPassedOver(const std::string& record, const wchar_t* why) {
    OutputDebugStringW((L"Warning:scratch clean-up passes over " + DecodeUtf8(record) + L": " + why + L"\n").c_str());
}

// What a record line lists: the device and inode the entry had when listed, and its path.
struct Listed {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    std::string path;
};

// A line is "<device> <inode> <escaped path>". A line of an older record names a path alone:
// without the entry's identity, it lists nothing.
std::optional<Listed> ParseListedLine(std::string_view line) {
    Listed listed;
    const char* const end = line.data() + line.size();
    auto read = std::from_chars(line.data(), end, listed.device);
    if (read.ec != std::errc() || read.ptr == end || *read.ptr != ' ') return std::nullopt;
    read = std::from_chars(read.ptr + 1, end, listed.inode);
    if (read.ec != std::errc() || read.ptr == end || *read.ptr != ' ') return std::nullopt;
    listed.path = UnescapeLine(std::string_view(read.ptr + 1, end - read.ptr - 1));
    return listed;
}

// The folder holding the last part of an absolute path, reached from the root without a link;
// invalid when it cannot be.
ScopedFd OpenParentWithoutLinks(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (path.empty() || path[0] != '/') return ScopedFd();
    ScopedFd folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (size_t start = 1; folder.valid() && start < slash;) {
        const size_t end = path.find('/', start);
        const std::string part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        folder = ScopedFd(::openat(folder.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return folder;
}

// True while `name` in `folder` is the listed entry itself, of the given type and this user's,
// not a link.
bool StillListed(int folder, const std::string& name, const Listed& listed, mode_t type) {
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && (st.st_mode & S_IFMT) == type &&
           st.st_uid == ::geteuid() && st.st_dev == listed.device && st.st_ino == listed.inode;
}

// Removes a listed file only while the path still names the very file its process made: reached
// from the root without a link, a regular file of this user, with the listed device and inode.
void RemoveListedFile(const Listed& listed) {
    const std::string name = listed.path.substr(listed.path.rfind('/') + 1);
    if (!IsHiddenOutputName(name)) return;
    const ScopedFd folder = OpenParentWithoutLinks(listed.path);
    if (folder.valid() && StillListed(folder.get(), name, listed, S_IFREG)) ::unlinkat(folder.get(), name.c_str(), 0);
}

// Removes a listed claim on a final name only while it is what its process made: reached from
// the root without a link, a regular file of this user with the listed device and inode, and
// still empty. Anything renamed over it is another file, which stays.
void RemoveListedClaim(const Listed& listed) {
    const std::string name = listed.path.substr(listed.path.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..") return;
    const ScopedFd folder = OpenParentWithoutLinks(listed.path);
    struct stat st {};
    if (folder.valid() && StillListed(folder.get(), name, listed, S_IFREG) &&
        ::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_size == 0) {
        ::unlinkat(folder.get(), name.c_str(), 0);
    }
}

// How far a claim's time may lie before the attempt's: FAT keeps times to two seconds, down.
constexpr time_t kClaimTimeGrain = 2;
// And after it: the attempt's line and the claim's making are one step apart, seconds on a
// machine that is very busy.
constexpr time_t kClaimTimeSlack = 10;

bool WithinAttempt(time_t dated, time_t attempted) {
    return dated >= attempted - kClaimTimeGrain && dated <= attempted + kClaimTimeSlack;
}

// How far the file system of `folder` dates a file made now from this machine's clock, told by a
// file made there and removed at once: FAT through FUSE dates by local time, hours off in most
// zones. 0 when nothing can be made there to ask.
time_t FileSystemClockOffset(int folder) {
    const std::string probe = ".pellora-clock." + std::to_string(::getpid());
    const time_t now = ::time(nullptr);
    const ScopedFd fd(::openat(folder, probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return 0;
    struct stat st {};
    const bool dated = ::fstat(fd.get(), &st) == 0;
    (void)::unlinkat(folder, probe.c_str(), 0);
    return dated ? st.st_mtime - now : 0;
}

// Removes a claim whose process was killed after making it and before listing what it is, known
// by its path and the time its attempt began only: reached from the root without a link, this
// user's, empty (a file of no bytes or a folder with nothing in it), and made, or last changed,
// within the seconds of that attempt as its file system dates them. What anyone made there
// before or later stays.
void RemoveUnlistedClaim(const std::string& path, time_t attempted) {
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..") return;
    const ScopedFd folder = OpenParentWithoutLinks(path);
    struct stat st {};
    if (!folder.valid() || ::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        st.st_uid != ::geteuid()) {
        return;
    }
    // The clock first: only a file system that dates otherwise is asked, by a file made there.
    if (!WithinAttempt(st.st_mtime, attempted) &&
        !WithinAttempt(st.st_mtime, attempted + FileSystemClockOffset(folder.get()))) {
        return;
    }
    if (S_ISREG(st.st_mode) && st.st_size == 0) {
        (void)::unlinkat(folder.get(), name.c_str(), 0);
    } else if (S_ISDIR(st.st_mode)) {
        (void)::unlinkat(folder.get(), name.c_str(), AT_REMOVEDIR);  // only while empty
    }
}

// Removes a listed folder on the same terms, and only while it is empty: whatever was put into
// it keeps it.
void RemoveListedFolderIfEmpty(const Listed& listed) {
    const std::string name = listed.path.substr(listed.path.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..") return;
    const ScopedFd folder = OpenParentWithoutLinks(listed.path);
    if (folder.valid() && StillListed(folder.get(), name, listed, S_IFDIR)) {
        ::unlinkat(folder.get(), name.c_str(), AT_REMOVEDIR);
    }
}

// Removes a hidden folder a process was making while it is one: in the very folder listed
// (reached without a link, the listed device and inode), this user's, not a link, and empty.
void RemoveListedHiddenFolder(const Listed& inFolder) {
    const std::string name = inFolder.path.substr(inFolder.path.rfind('/') + 1);
    if (!IsHiddenOutputName(name)) return;
    const ScopedFd folder = OpenParentWithoutLinks(inFolder.path);
    struct stat held {}, st {};
    if (!folder.valid() || ::fstat(folder.get(), &held) != 0 || held.st_dev != inFolder.device ||
        held.st_ino != inFolder.inode) {
        return;
    }
    if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
        st.st_uid == ::geteuid()) {
        ::unlinkat(folder.get(), name.c_str(), AT_REMOVEDIR);
    }
}

// Hands each complete line of an ended process's record to `take`. The record is read only as
// a regular file of a bounded size, opened without following a link or blocking, in pieces;
// anything else in its place is passed over with a line in the log.
void ReadRecord(int dir, const std::string& folder, const char* recordName,
                const std::function<void(std::string_view)>& take) {
    const std::string record = folder + "/" + recordName;
    const ScopedFd fd(::openat(dir, recordName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        if (errno != ENOENT) LogPassedOver(record, L"cannot be opened as a file");
        return;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return LogPassedOver(record, L"not a regular file");
    if (!IsPrivateEntry(st)) return LogPassedOver(record, L"not a private file of this user");
    if (st.st_size > kRecordLimit) return LogPassedOver(record, L"larger than any record we write");
    std::vector<char> piece(kRecordPiece);
    std::string line;
    bool overlong = false;  // a line past the limit is skipped up to its end
    off_t total = 0;
    for (;;) {
        const ssize_t got = ::read(fd.get(), piece.data(), piece.size());
        if (got < 0 && errno == EINTR) continue;
        // A last line without its end was cut short by the kill: it may name only part of a path.
        if (got <= 0) return;
        total += got;
        if (total > kRecordLimit) return LogPassedOver(record, L"grew past any record we write");
        for (size_t begin = 0; begin < static_cast<size_t>(got);) {
            const char* const start = piece.data() + begin;
            const char* const newline = static_cast<const char*>(std::memchr(start, '\n', got - begin));
            const size_t length = newline ? static_cast<size_t>(newline - start) : got - begin;
            if (!overlong) line.append(start, length);
            if (line.size() > kLineLimit) {
                overlong = true;
                line.clear();
            }
            begin += length + 1;
            if (!newline) break;
            if (!overlong) take(line);
            line.clear();
            overlong = false;
        }
    }
}

// One write of the whole line, straight to the kernel: a kill right after it loses nothing.
// The record stays open for the next line while it is still in the folder; one removed or
// replaced meanwhile is opened anew by its name. False, errno set, unless all of it is written;
// a part written is taken back, so that the next line starts a line of its own.
bool AppendToRecord(HeldFolder& held, const char* recordName, const std::string& line) {
    ScopedFd& fd = held.records[recordName];
    struct stat st {};
    if (fd.valid() && (::fstat(fd.get(), &st) != 0 || st.st_nlink == 0)) fd.Reset();
    if (!fd.valid()) {
        fd.Reset(::openat(held.folder.get(), recordName,
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
        if (fd.valid() && ::fstat(fd.get(), &st) != 0) {
            const int err = errno;
            fd.Reset();
            errno = err;
        }
        if (!fd.valid()) return false;
    }
    const ssize_t written = ::write(fd.get(), line.data(), line.size());
    if (written == static_cast<ssize_t>(line.size())) return true;
    const int err = written < 0 ? errno : ENOSPC;
    if (written > 0) (void)::ftruncate(fd.get(), st.st_size);
    errno = err;
    return false;
}

// The path the kernel knows for an open file, free of links, so that the clean-up can reach it
// without following one; the given path where /proc tells nothing.
std::string PathOfOpenFile(const std::string& given, int fd) {
    char target[PATH_MAX];
    const ssize_t length =
        ::readlink(DescriptorPath(fd).c_str(), target, sizeof(target) - 1);
    // A path that fills the buffer may have been cut short.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof(target) - 1 || target[0] != '/') return given;
    return std::string(target, static_cast<size_t>(length));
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
    OpenedRoot root = OpenCacheRoot();
    if (!root.fd.valid()) root = OpenRuntimeRoot();
    return root.path;
}

namespace {

// Empties and removes a held folder through its descriptors; its lock goes last.
void RemoveHeld(HeldFolder& held) {
    // An open record would stay behind on a FUSE file system, under a name of its own.
    held.records.clear();
    struct stat st {}, found {};
    if (held.folder.valid() && ::fstat(held.folder.get(), &st) == 0) {
        const int copy = ::fcntl(held.folder.get(), F_DUPFD_CLOEXEC, 0);
        if (copy >= 0) (void)ClearFolderAt(copy, st.st_dev);
        // A FUSE file system keeps a removed file that is still open under a hidden name of its
        // own (FAT through FUSE does) until it is closed: once the lock is closed, that goes too.
        held.lock.Reset();
        const int again = ::fcntl(held.folder.get(), F_DUPFD_CLOEXEC, 0);
        if (again >= 0) (void)ClearFolderAt(again, st.st_dev);
        const std::string name = held.dir.substr(held.dir.rfind('/') + 1);
        // Only while the name in the root still is this very folder.
        if (held.root.valid() && ::fstatat(held.root.get(), name.c_str(), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
            found.st_dev == st.st_dev && found.st_ino == st.st_ino) {
            (void)::unlinkat(held.root.get(), name.c_str(), AT_REMOVEDIR);
        }
    }
    held = HeldFolder();
}

// True while the folder's path still leads to the folder held.
bool PathStillLeadsThere(const HeldFolder& held) {
    struct stat byPath {}, byFd {};
    return held.folder.valid() && ::stat(held.dir.c_str(), &byPath) == 0 && ::fstat(held.folder.get(), &byFd) == 0 &&
           byPath.st_dev == byFd.st_dev && byPath.st_ino == byFd.st_ino;
}

// This process's folder under `root`, made, checked and locked; empty when it cannot be.
HeldFolder MakeHeldFolder(OpenedRoot root) {
    HeldFolder held;
    if (!root.fd.valid()) return held;
    const std::string name = std::to_string(ProcessId());
    ScopedFd folder = OpenPrivateFolderAt(root.fd.get(), name);
    if (!folder.valid()) return held;
    ScopedFd lock(::openat(folder.get(), kLockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600));
    if (!lock.valid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return held;
    held.dir = root.path + "/" + name;
    held.root = std::move(root.fd);
    held.folder = std::move(folder);
    held.lock = std::move(lock);
    return held;
}

// Makes this process's folder when it has none, or none its path still leads to. Under the
// state's lock.
void EnsureProcessFolder(ScratchState& state) {
    if (!state.dir.empty() && state.owner == ProcessId() && PathStillLeadsThere(state.held)) return;
    if (state.owner == ProcessId()) {
        RemoveHeld(state.held);
        for (HeldFolder& retired : state.retired) RemoveHeld(retired);
    }
    state.retired.clear();
    state.held = HeldFolder();
    state.dir.clear();
    state.inRuntime = false;
    HeldFolder held = MakeHeldFolder(OpenCacheRoot());
    if (!held.folder.valid()) {
        held = MakeHeldFolder(OpenRuntimeRoot());
        state.inRuntime = true;
    }
    if (!held.folder.valid()) return;
    state.held = std::move(held);
    state.dir = state.held.dir;
    state.owner = ProcessId();
    // Any normal end removes it, also of programs that never call RemoveProcessScratch.
    static const bool registered = std::atexit(RemoveProcessScratch) == 0;
    (void)registered;
}

// Appends `line` to this process's record `recordName`, under the state's lock, its folder made.
// A folder whose record cannot be written (a full disk, a file system refusing the write) is left
// for one under RuntimeDir(), kept until the end so that what it lists stays listed. False, errno
// set, when no record takes the line.
bool AppendToHeldRecord(ScratchState& state, const char* recordName, const std::string& line) {
    StepDone("record folder found");
    if (AppendToRecord(state.held, recordName, line)) return true;
    const int err = errno;
    HeldFolder moved = state.inRuntime ? HeldFolder() : MakeHeldFolder(OpenRuntimeRoot());
    if (!moved.folder.valid() || !AppendToRecord(moved, recordName, line)) {
        errno = err;
        return false;
    }
    OutputDebugStringW((L"Warning:scratch moves to " + DecodeUtf8(moved.dir) + L": its record could not be written\n").c_str());
    state.retired.push_back(std::move(state.held));
    state.held = std::move(moved);
    state.dir = state.held.dir;
    state.inRuntime = true;
    return true;
}

// The same, its folder made first when there is none.
bool AppendToOwnRecord(const char* recordName, const std::string& line) {
    ScratchState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    EnsureProcessFolder(state);
    if (state.dir.empty()) {
        errno = ENOENT;
        return false;
    }
    return AppendToHeldRecord(state, recordName, line);
}

// A process's claim attempts, by path: how many have no outcome listed, and when the last began.
class ClaimAttempts {
public:
    void Take(std::string_view line) {
        if (line.rfind("- ", 0) == 0) return Settle(UnescapeLine(line.substr(2)));
        long long attempted = 0;
        const char* const end = line.data() + line.size();
        const auto read = std::from_chars(line.data(), end, attempted);
        if (read.ec != std::errc() || read.ptr == end || *read.ptr != ' ') return;
        Open& open = m_open[UnescapeLine(std::string_view(read.ptr + 1, end - read.ptr - 1))];
        ++open.count;
        open.attempted = static_cast<time_t>(attempted);
    }
    // An outcome for `path`: its claim listed, or none made.
    void Settle(const std::string& path) {
        const auto found = m_open.find(path);
        if (found != m_open.end()) --found->second.count;
    }
    void RemoveUnsettled() const {
        for (const auto& [path, open] : m_open) {
            if (open.count > 0) RemoveUnlistedClaim(path, open.attempted);
        }
    }

private:
    struct Open {
        int count = 0;
        time_t attempted = 0;
    };
    std::map<std::string, Open> m_open;
};

// The claim attempts of ended processes, by their scratch folder's name: a process whose record
// could not be written moved it, and has an attempt under one root and its outcome under the other.
using ClaimAttemptsByProcess = std::map<std::string, ClaimAttempts>;

// Removes the folders under `root` whose process is gone, after what their records list;
// adds the folders they list as made to `madeFolders`, and their claim attempts to `attempts`.
// Returns how many went.
int RemoveStaleUnder(const OpenedRoot& root, std::vector<Listed>& madeFolders, ClaimAttemptsByProcess& attempts) {
    if (!root.fd.valid()) return 0;
    const int copy = ::openat(root.fd.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ScopedDir dir(copy >= 0 ? ::fdopendir(copy) : nullptr);
    if (!dir) {
        if (copy >= 0) ::close(copy);
        return 0;
    }
    const std::string own = std::to_string(ProcessId());
    int removed = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || name == own) continue;
        const std::string path = root.path + "/" + name;
        const ScopedFd folder(::openat(root.fd.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (!folder.valid() || ::fstat(folder.get(), &st) != 0 || !IsPrivateEntry(st)) {
            LogPassedOver(path, L"not a private folder of this user");
            continue;
        }
        if (!IsAbandoned(folder.get())) continue;
        ClaimAttempts& own = attempts[name];
        ReadRecord(folder.get(), path, kClaimingList, [&own](std::string_view line) { own.Take(line); });
        ReadRecord(folder.get(), path, kHiddenOutputList, [&own](std::string_view line) {
            if (const std::optional<Listed> listed = ParseListedLine(line)) {
                RemoveListedFile(*listed);
                own.Settle(listed->path);
            }
        });
        // A claim is a file or a folder; a folder goes with the made ones, once what was made in
        // it has gone.
        ReadRecord(folder.get(), path, kClaimList, [&own, &madeFolders](std::string_view line) {
            if (std::optional<Listed> listed = ParseListedLine(line)) {
                RemoveListedClaim(*listed);
                own.Settle(listed->path);
                madeFolders.push_back(std::move(*listed));
            }
        });
        ReadRecord(folder.get(), path, kHiddenFolderList, [](std::string_view line) {
            if (const std::optional<Listed> listed = ParseListedLine(line)) RemoveListedHiddenFolder(*listed);
        });
        ReadRecord(folder.get(), path, kMadeFolderList, [&madeFolders](std::string_view line) {
            if (std::optional<Listed> listed = ParseListedLine(line)) madeFolders.push_back(std::move(*listed));
        });
        if (RemoveEntryAt(root.fd.get(), name.c_str(), st.st_dev)) ++removed;
    }
    return removed;
}

}  // namespace

std::string ProcessScratchDir() {
    ScratchState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    EnsureProcessFolder(state);
    return state.dir;
}

int RemoveStaleScratch() {
    std::vector<Listed> madeFolders;
    ClaimAttemptsByProcess attempts;
    // A process that had to move its scratch left folders under both roots.
    int removed = RemoveStaleUnder(OpenCacheRoot(), madeFolders, attempts);
    removed += RemoveStaleUnder(OpenRuntimeRoot(), madeFolders, attempts);
    for (const auto& [name, own] : attempts) own.RemoveUnsettled();
    // After every ended process's hidden outputs, and a folder made inside another before that
    // one, so that each can be empty by its turn.
    std::stable_sort(madeFolders.begin(), madeFolders.end(),
                     [](const Listed& a, const Listed& b) { return a.path.size() > b.path.size(); });
    for (const Listed& listed : madeFolders) RemoveListedFolderIfEmpty(listed);
    return removed;
}

namespace {

bool ListHiddenOutput(const std::string& path, const std::string& known, const struct stat& st) {
    if (path.empty()) return true;
    const std::string line = ListingLine(st, known);
    ScratchState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    EnsureProcessFolder(state);
    const std::string& dir = state.dir;
    // What lies in the scratch folder goes with it.
    if (dir.empty() || known.rfind(dir + "/", 0) == 0 || path.rfind(dir + "/", 0) == 0) return true;
    return AppendToHeldRecord(state, kHiddenOutputList, line);
}

}  // namespace

bool RecordHiddenOutput(const std::string& path, int file) {
    struct stat st {};
    if (::fstat(file, &st) != 0) return true;
    return ListHiddenOutput(path, PathOfOpenFile(path, file), st);
}

namespace {

// Lists a file made without a name (O_TMPFILE), `st` its identity, that is about to be named
// `leaf` in `folder`: before it has the name, so that a kill at any moment leaves it either
// unnamed (gone with the process) or listed. A listing for a file that never got its name names a
// random hidden name that nobody was shown. False as for RecordHiddenOutput.
bool ListBeforeNaming(int folder, const std::string& leaf, const struct stat& st) {
    const std::string known = PathOfOpenFile(std::string(), folder);
    if (known.empty() || leaf.empty() || leaf.find('/') != std::string::npos) return true;
    const std::string path = JoinPath(known, leaf);
    return ListHiddenOutput(path, path, st);
}

std::atomic<void (*)(const char*)> g_stepHook{nullptr};

void StepDone(const char* step) {
    if (const auto hook = g_stepHook.load()) hook(step);
}

// File systems without hard links (FAT, exFAT, some FUSE ones) and a missing /proc.
bool LinkUnsupported(int err) {
    return err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == ENOENT || err == EMLINK || err == EXDEV;
}

// The kernel keeps calling a file opened without a name "#<inode> (deleted)", also once it has
// one, and engines and their children see that name through its descriptor path: the file is
// opened again by its name while that still is the same file, under the same descriptor number
// (so a run short of descriptors gets back the numbers it gives); else the nameless descriptor
// is kept.
ScopedFd ReopenedByName(int folder, const std::string& leaf, ScopedFd nameless, const struct stat& made) {
    const ScopedFd named(::openat(folder, leaf.c_str(), O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    struct stat found {};
    if (!named.valid() || ::fstat(named.get(), &found) != 0 || made.st_dev != found.st_dev ||
        made.st_ino != found.st_ino) {
        return nameless;
    }
    // O_NONBLOCK is the only status flag it was opened with.
    (void)::fcntl(named.get(), F_SETFL, 0);
    (void)::dup3(named.get(), nameless.get(), O_CLOEXEC);
    return nameless;
}

// ".<name>.<random>", the name cut short (at a character's start) so the whole stays a name.
std::string HiddenFolderLeaf(const std::string& leaf) {
    constexpr size_t kTitleBytes = 48;
    size_t keep = std::min(leaf.size(), kTitleBytes);
    while (keep > 0 && keep < leaf.size() && (static_cast<unsigned char>(leaf[keep]) & 0xC0) == 0x80) --keep;
    return "." + leaf.substr(0, keep) + "." + RandomNamePart(8);
}

// The folder stands there (a link to one counts, as for any level a path names).
FolderMade FoundOrFailed(int parent, const std::string& leaf) {
    struct stat st {};
    if (::fstatat(parent, leaf.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) return FolderMade::kFound;
    errno = EEXIST;
    return FolderMade::kFailed;
}

// Makes the folder `leaf` in `parent`, closed to others' writing whatever the umask: a folder of
// ours that anyone may fill is not one we go on to write into.
bool MakeClosedFolder(int parent, const std::string& leaf) {
    if (::mkdirat(parent, leaf.c_str(), 0777) != 0) return false;
    const ScopedFd made(::openat(parent, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (made.valid() && ::fstat(made.get(), &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        (void)::fchmod(made.get(), st.st_mode & 07777 & ~(S_IWGRP | S_IWOTH));
    }
    return true;
}

FolderMade MakeUnlisted(int parent, const std::string& leaf) {
    if (MakeClosedFolder(parent, leaf)) return FolderMade::kMade;
    return errno == EEXIST ? FoundOrFailed(parent, leaf) : FolderMade::kFailed;
}

// Makes `leaf` in `folder` in place with `make`, which gives its identity in `made`, and lists it
// in `list` (then `listedStep` is done), so that a start after a kill removes it while it is still
// what was made. The attempt goes first, with its time: a kill between the entry's making and its
// line leaves an entry that only its time tells from anyone's. False, errno kept, when it cannot
// be made or listed; nothing is left then.
bool MakeInPlaceListed(int folder, const std::string& leaf, bool isFolder, const std::function<bool()>& make,
                       struct stat& made, const char* list, const char* listedStep) {
    // What the listing needs is found first: from the entry's making to its line, nothing waits.
    const std::string known = PathOfOpenFile(std::string(), folder);
    const std::string dir = ProcessScratchDir();
    const std::string path = JoinPath(known, leaf);
    const bool listed = !known.empty() && !dir.empty() && path.rfind(dir + "/", 0) != 0 && path != dir;
    if (listed && !AppendToOwnRecord(kClaimingList, AttemptLine(path))) return false;
    StepDone("claim listed");
    const auto withdraw = [&] {
        const int err = errno;
        if (listed) (void)AppendToOwnRecord(kClaimingList, WithdrawnLine(path));
        errno = err;
        return false;
    };
    if (!make()) return withdraw();
    StepDone("claim made");
    if (!listed || AppendToOwnRecord(list, ListingLine(made, path))) {
        StepDone(listedStep);
        return true;
    }
    const int err = errno;
    (void)::unlinkat(folder, leaf.c_str(), isFolder ? AT_REMOVEDIR : 0);
    errno = err;
    return withdraw();
}

}  // namespace

ScopedFd MakeListedHiddenFile(int folder, const std::string& leaf, mode_t mode, struct stat* identity) {
    struct stat made {};
    ScopedFd fd(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (fd.valid() && ::fstat(fd.get(), &made) != 0) return ScopedFd();
    if (fd.valid()) {
        // Unlisted, it is never named: it goes with its descriptor.
        if (!ListBeforeNaming(folder, leaf, made)) return ScopedFd();
        StepDone("file listed");
        if (::linkat(AT_FDCWD, DescriptorPath(fd.get()).c_str(), folder, leaf.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            StepDone("file named");
            if (identity != nullptr) *identity = made;
            return ReopenedByName(folder, leaf, std::move(fd), made);
        }
        if (errno == EEXIST || !LinkUnsupported(errno)) return ScopedFd();
    }
    const auto make = [&] {
        fd.Reset(::openat(folder, leaf.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        return fd.valid() && ::fstat(fd.get(), &made) == 0;
    };
    if (!MakeInPlaceListed(folder, leaf, false, make, made, kHiddenOutputList, "file named")) fd.Reset();
    if (fd.valid() && identity != nullptr) *identity = made;
    return fd;
}

namespace {

// Every rename that claims a name first lists its claim, in any program that has scratch space.
const bool kClaimsListed = (SetClaimMaker(&MakeListedClaim), true);

}  // namespace

bool MakeListedClaim(int folder, const std::string& leaf, bool isFolder, struct stat& made) {
    const auto make = [&] { return MakeUnlistedClaim(folder, leaf, isFolder, made); };
    return MakeInPlaceListed(folder, leaf, isFolder, make, made, kClaimList, "name claimed");
}

ScopedFd MakeListedHiddenFile(const std::string& path, mode_t mode) {
    const size_t slash = path.rfind('/');
    const std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const ScopedFd folder(::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid()) return ScopedFd();
    return MakeListedHiddenFile(folder.get(), path.substr(slash + 1), mode);
}

FolderMade MakeListedFolder(const std::string& path) {
    std::string bare = path;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    const size_t slash = bare.rfind('/');
    const std::string leaf = slash == std::string::npos ? bare : bare.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == ".." || leaf == "/") {
        errno = EINVAL;
        return FolderMade::kFailed;
    }
    const std::string parentPath = slash == std::string::npos ? "." : slash == 0 ? "/" : bare.substr(0, slash);
    const ScopedFd parent(::open(parentPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat held {}, st {};
    if (!parent.valid() || ::fstat(parent.get(), &held) != 0) return FolderMade::kFailed;
    if (::fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return FoundOrFailed(parent.get(), leaf);
    const std::string scratch = ProcessScratchDir();
    const std::string known = PathOfOpenFile(std::string(), parent.get());
    if (scratch.empty() || known.empty()) return MakeUnlisted(parent.get(), leaf);

    std::string hidden;
    for (int attempt = 0; hidden.empty(); ++attempt) {
        if (attempt == 16) return FolderMade::kFailed;
        const std::string candidate = HiddenFolderLeaf(leaf);
        // Only a name that nothing holds is listed: the clean-up takes what stands under it.
        if (::fstatat(parent.get(), candidate.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) continue;
        if (!AppendToOwnRecord(kHiddenFolderList, ListingLine(held, JoinPath(known, candidate)))) {
            return FolderMade::kFailed;
        }
        StepDone("hidden folder listed");
        if (MakeClosedFolder(parent.get(), candidate)) {
            hidden = candidate;
        } else if (errno != EEXIST) {
            return FolderMade::kFailed;
        }
    }
    StepDone("hidden folder made");
    if (::fstatat(parent.get(), hidden.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        AppendToOwnRecord(kMadeFolderList, ListingLine(st, JoinPath(known, leaf)))) {
        StepDone("folder listed");
        if (::renameat2(parent.get(), hidden.c_str(), parent.get(), leaf.c_str(), RENAME_NOREPLACE) == 0) {
            StepDone("folder named");
            return FolderMade::kMade;
        }
    }
    const int err = errno;
    (void)::unlinkat(parent.get(), hidden.c_str(), AT_REMOVEDIR);
    if (err == EEXIST) return FoundOrFailed(parent.get(), leaf);
    // A file system without RENAME_NOREPLACE gets the folder made in place and listed after.
    if (err != EINVAL && err != ENOSYS) {
        errno = err;
        return FolderMade::kFailed;
    }
    const auto makeInPlace = [&] {
        return MakeClosedFolder(parent.get(), leaf) &&
               ::fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    };
    if (MakeInPlaceListed(parent.get(), leaf, true, makeInPlace, st, kClaimList, "name claimed")) {
        return FolderMade::kMade;
    }
    return errno == EEXIST ? FoundOrFailed(parent.get(), leaf) : FolderMade::kFailed;
}

std::string RandomNamePart(size_t count) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::vector<unsigned char> raw(count);
    if (::getrandom(raw.data(), raw.size(), 0) != static_cast<ssize_t>(raw.size())) {
        for (unsigned char& c : raw) c = static_cast<unsigned char>(std::rand());
    }
    std::string part;
    for (const unsigned char c : raw) part += kLetters[c % (sizeof(kLetters) - 1)];
    return part;
}

void SetListingStepHook(void (*hook)(const char* step)) { g_stepHook = hook; }

void RemoveProcessScratch() {
    ScratchState& state = State();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (state.dir.empty() || state.owner != ProcessId()) return;
    RemoveHeld(state.held);
    for (HeldFolder& retired : state.retired) RemoveHeld(retired);
    state.retired.clear();
    state.dir.clear();
}

bool RemoveTree(const std::string& path) {
    std::string bare = path;
    while (bare.size() > 1 && bare.back() == '/') bare.pop_back();
    const size_t slash = bare.rfind('/');
    const std::string leaf = slash == std::string::npos ? bare : bare.substr(slash + 1);
    if (leaf.empty() || leaf == "/" || leaf == "." || leaf == "..") return false;
    const std::string parentPath = slash == std::string::npos ? "." : slash == 0 ? "/" : bare.substr(0, slash);
    const ScopedFd parent(::open(parentPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!parent.valid()) return errno == ENOENT;
    if (::fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    (void)RemoveEntryAt(parent.get(), leaf.c_str(), st.st_dev);
    return ::fstatat(parent.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

}  // namespace win32
