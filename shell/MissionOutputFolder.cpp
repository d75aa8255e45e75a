#include "MissionOutputFolder.h"

#include <unistd.h>

#include <mutex>
#include <set>

#include "FileApi.h"
#include "FileOps.h"
#include "GlobalSetting.h"
#include "OutputNaming.h"
#include "PathParts.h"
#include "PathSep.h"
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

std::wstring PrepareMissionOutputFolder(const std::wstring& outputDir, int outputType, const std::wstring& sourcePath) {
    std::wstring folder = outputType == 0 ? GetDirOfPathStd(sourcePath) : outputDir;
    if (folder.size() > 1 && folder.back() == kPathSep) folder.pop_back();
    if (folder.empty() || folder.front() != kPathSep) return std::wstring();
    if (folder.back() != kPathSep) folder += kPathSep;
    if (GlobalSetting::Instance().doneCreatDir) folder += std::wstring(kProductSubFolder) + kPathSep;
    if (!CreateOutputFolder(folder)) return std::wstring();
    return folder;
}

bool CreateOutputFolder(const std::wstring& folder) {
    const std::wstring bare = StripTrailingSeparators(folder);
    const bool noted = IsProductSubFolder(bare) && !PathIsDirectoryW(bare.c_str());
    if (!CreateDirTreeStd(folder)) return false;
    if (noted) NoteMadeOutputFolder(bare);
    return true;
}

void NoteMadeOutputFolder(const std::wstring& folder) {
    MadeFolders& made = Made();
    std::lock_guard<std::mutex> lock(made.mutex);
    made.folders.insert(StripTrailingSeparators(folder));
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
