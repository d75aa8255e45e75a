#include "MissionOutputFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <mutex>
#include <set>

#include "FileApi.h"
#include "FileOps.h"
#include "GlobalSetting.h"
#include "OutputNaming.h"
#include "PathParts.h"
#include "PathSep.h"
#include "ProcessScratch.h"
#include "Utf.h"

namespace {

// The product sub-folders made since the last run ended; workers add, the UI thread drains.
struct MadeFolders {
    std::mutex mutex;
    std::set<std::wstring> folders;
};

MadeFolders& Made() {
    static MadeFolders made;
    return made;
}

bool IsProductSubFolder(const std::wstring& folder) {
    const size_t sep = folder.rfind(kPathSep);
    return sep != std::wstring::npos && folder.compare(sep + 1, std::wstring::npos, kProductSubFolder) == 0;
}

}  // namespace

// A sub-folder that someone else could fill with names of their choosing, or swap while we
// write, is not ours to write into: a link, another user's folder, or one others may write to
// (group write counts only for a group other than ours).
bool IsOwnFolder(const std::wstring& folder) {
    struct stat st {};
    if (::lstat(win32::PathToNative(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != ::geteuid() || (st.st_mode & S_IWOTH) != 0) return false;
    return (st.st_mode & S_IWGRP) == 0 || st.st_gid == ::getegid();
}

std::wstring PrepareMissionOutputFolder(const std::wstring& outputDir, int outputType, const std::wstring& sourcePath) {
    std::wstring folder = outputType == 0 ? GetDirOfPathStd(sourcePath) : outputDir;
    if (folder.size() > 1 && folder.back() == kPathSep) folder.pop_back();
    if (folder.empty() || folder.front() != kPathSep) {
        errno = EINVAL;
        return std::wstring();
    }
    if (folder.back() != kPathSep) folder += kPathSep;
    if (GlobalSetting::Instance().doneCreatDir) folder += std::wstring(kProductSubFolder) + kPathSep;
    if (!CreateOutputFolder(folder)) return std::wstring();
    return folder;
}

bool CreateOutputFolder(const std::wstring& folder) {
    const std::wstring bare = StripTrailingSeparators(folder);
    if (!IsProductSubFolder(bare)) return CreateDirTreeStd(folder);
    bool made = false;
    if (!CreateDirTreeStd(bare.substr(0, bare.rfind(kPathSep) + 1)) || !MakeRunFolder(bare, made)) return false;
    if (!made) return true;
    NoteMadeOutputFolder(bare);
    // Made under a umask that lets others write into it: as open to them as one found so.
    if (!IsOwnFolder(bare)) {
        errno = EACCES;
        return false;
    }
    return true;
}

bool MakeRunFolder(const std::wstring& folder, bool& made) {
    const std::wstring bare = StripTrailingSeparators(folder);
    const win32::FolderMade result = win32::MakeListedFolder(win32::PathToNative(bare));
    made = result == win32::FolderMade::kMade;
    if (result == win32::FolderMade::kFailed) return false;
    if (!made && !IsOwnFolder(bare)) {
        errno = EACCES;
        return false;
    }
    return true;
}

void NoteMadeOutputFolder(const std::wstring& folder) {
    const std::wstring bare = StripTrailingSeparators(folder);
    MadeFolders& made = Made();
    std::lock_guard<std::mutex> lock(made.mutex);
    made.folders.insert(bare);
}

void RemoveEmptyMadeOutputFolders() {
    std::set<std::wstring> folders;
    {
        MadeFolders& made = Made();
        std::lock_guard<std::mutex> lock(made.mutex);
        folders.swap(made.folders);
    }
    // rmdir takes only an empty folder: whatever the run or the user put there keeps it.
    for (const std::wstring& folder : folders) (void)::rmdir(win32::PathToNative(folder).c_str());
}
