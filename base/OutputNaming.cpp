/*
 * Finds free names for output files and folders. The two file functions walk a numbering,
 * NumberedPath or SuffixedPath, and try to create each candidate; the creation itself is the test,
 * so a name is never checked first and taken later. An existing name moves the search on, while
 * another error ends it. The folder functions test for existence before they create, and
 * CreateDirTree does so under a lock.
 */
#include "OutputNaming.h"

#include <climits>
#include <mutex>

#include "FileApi.h"
#include "PathSep.h"

namespace {

// Exists is kept apart from Failed because a higher number can help only against a name in use; it
// would not cure a missing folder or a refused write.
enum class Reserve { Taken, Exists, Failed };

// Creates the file only when no entry of the name exists, and closes it at once.
Reserve TryReserve(const SStringW& candidate) {
    const HANDLE file = CreateFileW(candidate, GENERIC_ALL, FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_EXISTS ? Reserve::Exists : Reserve::Failed;
    CloseHandle(file);
    return Reserve::Taken;
}

bool TooLong(const SStringW& path) { return path.GetLength() >= MAX_PATH; }

bool IsPlainFile(const SStringW& path) {
    const DWORD attributes = GetFileAttributesW(path);
    constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_OFFLINE;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kNotPlain) == 0;
}

// The function-local static is built on first use, and the language makes that first use
// thread-safe.
std::mutex& DirTreeMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

SStringW NumberedPath(SStringW folder, const SStringW& name, const SStringW& extension, int n) {
    if (folder.IsEmpty()) return SStringW();
    if (folder[folder.GetLength() - 1] != kPathSep) folder += kPathSep;
    SStringW candidate;
    if (n == 0) {
        candidate.Format(L"%s%s.%s", folder, name, extension);
    } else {
        candidate.Format(L"%s%s(%d).%s", folder, name, n, extension);
    }
    return candidate;
}

SStringW SuffixedPath(const SStringW& path, long long n) {
    if (n < 0) return path;
    const int slash = path.ReverseFind(kPathSep);
    // Without a separator slash is -1, so the folder part is empty and the whole path is the file
    // name.
    const SStringW folder = path.Left(slash + 1);
    const SStringW fileName = path.Mid(slash + 1);
    // Title and extension come from the name alone: a dot in a folder name is no extension.
    const int dot = fileName.ReverseFind(L'.');
    // For "/a.b/pic.png" and n = 0 the title is "pic" and dotExt ".png", giving "/a.b/pic_0.png".
    // The dot stays in dotExt, so a name without one gains none.
    const SStringW title = dot < 0 ? fileName : fileName.Left(dot);
    const SStringW dotExt = dot < 0 ? SStringW() : fileName.Mid(dot);
    SStringW candidate;
    candidate.Format(L"%s%s_%d%s", folder, title, static_cast<int>(n), dotExt);
    return candidate;
}

SStringW MakeUniqueFilePath(SStringW folder, SStringW name, SStringW extension) {
    // An empty folder would put the file in the file-system root.
    if (folder.IsEmpty()) return SStringW();
    constexpr int kLastNumber = 65534;
    for (int n = 0; n <= kLastNumber; ++n) {
        const SStringW candidate = NumberedPath(folder, name, extension, n);
        // Higher numbers never make the path shorter, so there is no point in searching on.
        if (TooLong(candidate)) return SStringW();
        const Reserve result = TryReserve(candidate);
        if (result == Reserve::Failed) return SStringW();
        if (result == Reserve::Taken) return IsPlainFile(candidate) ? candidate : SStringW();
    }
    return SStringW();
}

SStringW CreateUniqueFile(SStringW path) {
    const int slash = path.ReverseFind(kPathSep);
    if (path.Mid(slash + 1).IsEmpty()) return SStringW();
    // -1 stands for the path itself, before any suffix. The counter is wider than int so that it
    // can step past INT_MAX and end the loop.
    for (long long n = -1; n <= INT_MAX; ++n) {
        const SStringW candidate = SuffixedPath(path, n);
        if (TooLong(candidate)) return SStringW();
        const Reserve result = TryReserve(candidate);
        if (result == Reserve::Taken) return candidate;
        if (result == Reserve::Failed) return SStringW();
    }
    return SStringW();
}

SStringW MakeOutputFolder(SStringW base) {
    while (base.GetLength() > 1 && base[base.GetLength() - 1] == kPathSep) base = base.Left(base.GetLength() - 1);
    // An empty base would name the file-system root.
    if (base.IsEmpty()) return SStringW();
    SStringW candidate = base;
    // Only an existing entry that is no folder moves the search on; an existing folder is used as
    // it is. Each number is put on the base, so a file at "/out/a" leads to "/out/a(0)", then
    // "/out/a(1)".
    for (int i = 0; i < INT_MAX && PathFileExistsW(candidate) && !PathIsDirectoryW(candidate); ++i) {
        candidate.Format(L"%s(%d)", base, i);
    }
    (void)CreateDirectoryW(candidate, nullptr);  // fails harmlessly when the folder exists
    if (candidate[candidate.GetLength() - 1] != kPathSep) candidate += kPathSep;
    return candidate;
}

bool CreateDirTree(const SStringW& path) {
    // Serialised process-wide so that two missions making one chain do not race between the
    // existence test and the creation.
    std::lock_guard<std::mutex> lock(DirTreeMutex());
    // Creates from the top down, since a folder needs its parent first. "/a/b" tests "/" and "/a/"
    // here and leaves "/a/b" to the lines after the loop; with a trailing separator the last
    // folder is already made here.
    for (int i = 0; i < path.GetLength(); ++i) {
        if (path[i] != kPathSep) continue;
        const SStringW level = path.Left(i + 1);
        if (!PathFileExistsW(level) && !CreateDirectoryW(level, nullptr)) return false;
    }
    if (PathFileExistsW(path)) return PathIsDirectoryW(path) != FALSE;
    return CreateDirectoryW(path, nullptr) != FALSE;
}

bool CreateDirTreeStd(const std::wstring& path) { return CreateDirTree(SStringW(path)); }
