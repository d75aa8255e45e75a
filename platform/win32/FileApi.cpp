/*
 * Offers Windows-style file, folder, search and path calls on top of POSIX ones, turning wide
 * paths into native ones and errno values into last errors. Open files and running searches live
 * as objects in the HandleTable, and callers hold only handles. A wildcard search goes from
 * FindFirstFileW to FindNextFileW, both stepping through NextMatch, until FindClose removes it; a
 * pattern without wildcards is answered by FindSingle. Searches and GetFileAttributesW share
 * AttributesFromStat, so both describe an entry by the same rules.
 */
#include "FileApi.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <string_view>

#include "HandleTable.h"
#include "ScopedDir.h"
#include "Utf.h"

namespace {

// Owns an open descriptor and closes it on destruction, that is when the last shared pointer goes.
// CreateFileW builds one only after open has succeeded, so the descriptor is valid.
class FileObject : public win32::KernelObject {
public:
    explicit FileObject(int fd) : m_fd(fd) {}
    ~FileObject() override { ::close(m_fd); }
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;

private:
    int m_fd;
};

using win32::ScopedDir;

// One running search: the open folder and the name pattern its entries must match.
class FindObject : public win32::KernelObject {
public:
    FindObject(ScopedDir dir, std::wstring namePattern) : m_dir(std::move(dir)), m_pattern(std::move(namePattern)) {}
    DIR* dir() const { return m_dir.get(); }
    const std::wstring& pattern() const { return m_pattern; }
    // Makes CloseHandle refuse a search handle; a search ends through FindClose.
    bool ClosedByCloseHandle() const override { return false; }

private:
    ScopedDir m_dir;
    std::wstring m_pattern;
};

std::string Native(LPCWSTR path) { return win32::PathToNative(path); }

// '*' matches any run, '?' one character; case-sensitive as Linux names are.
bool WildcardMatch(std::wstring_view pattern, std::wstring_view name) {
    size_t p = 0, n = 0, starP = std::wstring_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == L'*') {
            // Remembers the latest star and first lets it match nothing, with starN marking where
            // its run ends in the name.
            starP = p++;
            starN = n;
        } else if (starP != std::wstring_view::npos) {
            // On a mismatch the latest star takes one more character and matching restarts behind
            // it. With "*.txt" on "a.b.txt" the first dot matches but "t" fails against "b", so
            // the run grows until it covers "a.b".
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    // Leftover pattern may only be stars, which match an empty run: "a*" accepts "a", "a?" does
    // not.
    return p == pattern.size();
}

bool HasWildcards(std::wstring_view s) { return s.find_first_of(L"*?") != std::wstring_view::npos; }

// The folder entries "." and ".." are not hidden names; the size test rules out the first.
bool IsHiddenName(std::wstring_view name) { return name.size() > 1 && name[0] == L'.' && name != L".."; }

DWORD AttributesFromStat(const struct stat& st, std::wstring_view name) {
    // Stays for what is neither folder nor regular file, such as devices, sockets and pipes; the
    // next two lines replace it, while the hidden bit is added.
    DWORD attributes = FILE_ATTRIBUTE_SYSTEM;
    if (S_ISDIR(st.st_mode)) attributes = FILE_ATTRIBUTE_DIRECTORY;
    if (S_ISREG(st.st_mode)) attributes = FILE_ATTRIBUTE_ARCHIVE;
    if (IsHiddenName(name)) attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes;
}

// The last component without trailing separators ("a/b/" gives "b").
std::wstring_view LastName(std::wstring_view path) {
    while (path.size() > 1 && path.back() == L'/') path.remove_suffix(1);
    // The root "/" keeps its slash in the loop above and so gives an empty name.
    const size_t slash = path.rfind(L'/');
    return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

FILETIME ToFileTime(const struct timespec& ts) {
    // 100 ns ticks since 1601-01-01, as Windows counts.
    constexpr uint64_t kEpochDelta = 116444736000000000ULL;
    // Times before 1970 work too: unsigned arithmetic wraps, so a tv_sec of -1 takes 10000000
    // ticks off the delta.
    const uint64_t ticks = kEpochDelta + static_cast<uint64_t>(ts.tv_sec) * 10000000ULL +
                           static_cast<uint64_t>(ts.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

void FillFindData(const struct stat& st, std::wstring_view name, WIN32_FIND_DATAW* data) {
    *data = WIN32_FIND_DATAW{};
    data->dwFileAttributes = AttributesFromStat(st, name);
    // struct stat has no creation time, so the modification time is reported for both.
    data->ftCreationTime = ToFileTime(st.st_mtim);
    data->ftLastAccessTime = ToFileTime(st.st_atim);
    data->ftLastWriteTime = ToFileTime(st.st_mtim);
    const uint64_t size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
    // A size of 5368709120 bytes splits into high 1 and low 1073741824.
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size);
    // Linux names are at most 255 bytes, so they always fit; the copy stays bounded anyway.
    const size_t count = std::min(name.size(), static_cast<size_t>(MAX_PATH - 1));
    std::wmemcpy(data->cFileName, name.data(), count);
    data->cFileName[count] = L'\0';
}

// Links are followed; a dangling link is reported as itself.
bool StatEntry(int dirFd, const char* name, struct stat* st) {
    return ::fstatat(dirFd, name, st, 0) == 0 || ::fstatat(dirFd, name, st, AT_SYMLINK_NOFOLLOW) == 0;
}

// The next entry of the search that matches its pattern; false at the end.
bool NextMatch(const FindObject& find, WIN32_FIND_DATAW* data) {
    // Needs an open folder; FindNextFileW turns away searches without one before calling here.
    const int dirFd = ::dirfd(find.dir());
    for (;;) {
        // readdir returns null both at the end and on an error, and only errno tells them apart.
        // It is cleared each round because the calls further down may have set it.
        errno = 0;
        const dirent* entry = ::readdir(find.dir());
        if (!entry) {
            if (errno != 0) {
                SetLastErrorFromErrno(errno);
            } else {
                SetLastError(ERROR_NO_MORE_FILES);
            }
            return false;
        }
        const std::wstring name = win32::PathFromNative(entry->d_name);
        // "." and ".." are not left out, so a search for "*" reports them when readdir does.
        if (!WildcardMatch(find.pattern(), name)) continue;
        struct stat st {};
        if (!StatEntry(dirFd, entry->d_name, &st)) continue;  // vanished meanwhile
        FillFindData(st, name, data);
        return true;
    }
}

// A pattern without wildcards names one entry, as Windows answers it.
HANDLE FindSingle(const std::wstring& pattern, WIN32_FIND_DATAW* data) {
    const std::wstring_view name = LastName(pattern);
    struct stat st {};
    // A trailing slash names no entry here, so "a/b/" is not found even when the folder a/b
    // exists.
    if (pattern.empty() || pattern.back() == L'/' || !StatEntry(AT_FDCWD, Native(pattern.c_str()).c_str(), &st)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    FillFindData(st, name, data);
    // An exhausted search: FindNextFileW reports the end, FindClose releases it.
    ScopedDir none;
    return win32::HandleTable::Instance().Add(std::make_shared<FindObject>(std::move(none), std::wstring()));
}

}  // namespace

HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD /*shareMode*/, LPSECURITY_ATTRIBUTES /*security*/,
                   DWORD disposition, DWORD /*flagsAndAttributes*/, HANDLE /*templateFile*/) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const bool read = (access & (GENERIC_READ | GENERIC_ALL)) != 0;
    const bool write = (access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    // Access that asks for neither reading nor writing opens read-only. O_CLOEXEC keeps the
    // descriptor from programs started by exec, and O_NOCTTY keeps a terminal from becoming the
    // controlling one.
    int flags = O_CLOEXEC | O_NOCTTY | (write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY);
    switch (disposition) {
        // O_EXCL makes open fail when the name exists, in one step with the creation, so two
        // callers cannot both create it.
        case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
        case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
        case OPEN_EXISTING: break;
        case OPEN_ALWAYS: flags |= O_CREAT; break;
        case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    const int fd = ::open(Native(fileName).c_str(), flags, 0666);
    if (fd < 0) {
        // Saved at once, before another call can change errno.
        const int err = errno;
        // A missing folder on the way is a missing path, as Windows tells the two apart.
        if (err == ENOENT && (flags & O_CREAT)) {
            SetLastError(ERROR_PATH_NOT_FOUND);
        } else {
            SetLastErrorFromErrno(err);
        }
        return INVALID_HANDLE_VALUE;
    }
    auto object = std::make_shared<FileObject>(fd);
    SetLastError(ERROR_SUCCESS);
    return win32::HandleTable::Instance().Add(std::move(object));
}

BOOL CloseHandle(HANDLE handle) {
    // The object decides whether it may be closed here; a refusal and an unknown handle end in the
    // same error.
    const auto closable = [](const win32::KernelObject& o) { return o.ClosedByCloseHandle(); };
    if (!win32::HandleTable::Instance().RemoveIf(handle, closable)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileAttributesW(LPCWSTR fileName) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st {};
    // Follows links, so a dangling link counts as missing here although a search would list it.
    if (::stat(Native(fileName).c_str(), &st) != 0) {
        SetLastErrorFromErrno(errno);
        return INVALID_FILE_ATTRIBUTES;
    }
    // The hidden bit depends on the last name of the given path, not on that of a link's target.
    return AttributesFromStat(st, LastName(fileName));
}

BOOL PathFileExistsW(LPCWSTR path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE; }

BOOL PathIsDirectoryW(LPCWSTR path) {
    const DWORD attributes = GetFileAttributesW(path);
    // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so it must be ruled
    // out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? TRUE : FALSE;
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES /*security*/) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    // Creates one level only, so ENOENT means that a parent is missing. The process umask narrows
    // the 0777 mode.
    if (::mkdir(Native(path).c_str(), 0777) != 0) {
        const int err = errno;
        if (err == EEXIST) {
            SetLastError(ERROR_ALREADY_EXISTS);
        } else if (err == ENOENT) {
            SetLastError(ERROR_PATH_NOT_FOUND);
        } else {
            SetLastErrorFromErrno(err);
        }
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR fileName) {
    if (!fileName || !*fileName) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // Removes the name itself: for a link that is the link, not its target. A file that is still
    // open keeps its data until its last descriptor closes.
    if (::unlink(Native(fileName).c_str()) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::wstring full(pattern);
    const size_t slash = full.rfind(L'/');
    std::wstring namePattern = slash == std::wstring::npos ? full : full.substr(slash + 1);
    if (!HasWildcards(namePattern)) return FindSingle(full, data);

    std::wstring folder = slash == std::wstring::npos ? std::wstring(L".") : full.substr(0, slash);
    if (folder.empty()) folder = L"/";
    ScopedDir dir(::opendir(Native(folder.c_str()).c_str()));
    if (!dir) {
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) {
            SetLastError(ERROR_PATH_NOT_FOUND);
        } else {
            SetLastErrorFromErrno(err);
        }
        return INVALID_HANDLE_VALUE;
    }
    auto find = std::make_shared<FindObject>(std::move(dir), std::move(namePattern));
    if (!NextMatch(*find, data)) {
        // NextMatch reports an exhausted folder; on a first call that means nothing matched, which
        // has its own error. The search object was never added to the table, so returning closes
        // the folder.
        if (GetLastError() == ERROR_NO_MORE_FILES) SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return win32::HandleTable::Instance().Add(std::move(find));
}

BOOL FindNextFileW(HANDLE find, LPWIN32_FIND_DATAW data) {
    const auto object = win32::HandleTable::Instance().Get<FindObject>(find);
    if (!object || !data) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // A search made by FindSingle has no folder, because its one entry was already delivered.
    if (!object->dir()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return NextMatch(*object, data) ? TRUE : FALSE;
}

BOOL FindClose(HANDLE find) {
    if (!win32::HandleTable::Instance().Remove<FindObject>(find)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR directory, PULARGE_INTEGER freeBytesAvailable, PULARGE_INTEGER totalBytes,
                         PULARGE_INTEGER totalFreeBytes) {
    if (!directory || !*directory) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    struct statvfs vfs {};
    if (::statvfs(Native(directory).c_str(), &vfs) != 0) {
        SetLastErrorFromErrno(errno);
        return FALSE;
    }
    // The block counts are in f_frsize units; f_bsize serves when that is zero. 1000 blocks of
    // 4096 bytes make 4096000.
    const ULONGLONG unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
    // f_bavail leaves out blocks reserved for privileged users, while f_bfree below includes them,
    // so the two free figures can differ.
    if (freeBytesAvailable) freeBytesAvailable->QuadPart = static_cast<ULONGLONG>(vfs.f_bavail) * unit;
    if (totalBytes) totalBytes->QuadPart = static_cast<ULONGLONG>(vfs.f_blocks) * unit;
    if (totalFreeBytes) totalFreeBytes->QuadPart = static_cast<ULONGLONG>(vfs.f_bfree) * unit;
    return TRUE;
}

LPWSTR PathFindFileNameW(LPCWSTR path) {
    if (!path) return nullptr;
    const wchar_t* name = path;
    for (const wchar_t* p = path; *p; ++p) {
        // A separator starts a new component unless only separators follow it.
        if (*p == L'/' && p[1] && p[1] != L'/') name = p + 1;
    }
    // Points into the caller's string and keeps trailing separators: "a/b/" gives "b/", where
    // LastName gives "b".
    return const_cast<LPWSTR>(name);
}

LPWSTR PathFindExtensionW(LPCWSTR path) {
    if (!path) return nullptr;
    const wchar_t* dot = nullptr;
    const wchar_t* p = path;
    for (; *p; ++p) {
        // A dot in a folder name is no extension: "a.b/c" gives the empty end of the string, while
        // "x.tar.gz" gives ".gz".
        if (*p == L'/') dot = nullptr;
        if (*p == L'.') dot = p;
    }
    // Without an extension the result is the terminator, not null, so callers can read it as an
    // empty string.
    return const_cast<LPWSTR>(dot ? dot : p);
}
