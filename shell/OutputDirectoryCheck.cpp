#include "OutputDirectoryCheck.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

#include "FileApi.h"
#include "FileOps.h"
#include "IUIShareCustom.h"
#include "OutputNaming.h"
#include "PathSep.h"
#include "ProcessScratch.h"
#include "TextConvert.h"
#include "Utf.h"
#include "WinTypes.h"

namespace {

// The probe's name, made hidden and random; a folder without room for "/test." in a path is
// never made.
constexpr const wchar_t* kProbeName = L"test";
constexpr size_t kProbeNameRoom = 6;

std::wstring LessTrailingSep(std::wstring path) {
    if (path.size() > 1 && path.back() == kPathSep) path.pop_back();
    return path;
}

bool IsFolder(const std::wstring& path) { return PathIsDirectoryW(path.c_str()) != FALSE; }

// A file can be created in the folder: the probe is made exclusively under a hidden, random
// name, as outputs are (listed first, so a kill leaves none behind), and removed again, so no
// file of the user's is ever touched.
bool CanCreateFileIn(const std::wstring& dir) {
    const std::string probe = win32::PathToNative(dir + kPathSepStr + L"." + kProbeName + L"." + RandomAlnumString(8));
    if (!win32::MakeListedHiddenFile(probe, 0600).valid()) return false;
    (void)::unlink(probe.c_str());
    return true;
}

// Makes every missing level of `dir`; a last level named `folderName` is the program's own and
// is made listed, as a run's folders are, so that a kill while the start asks leaves none.
bool MakeFolderPath(const std::wstring& dir, const std::wstring& folderName) {
    const size_t sep = dir.rfind(kPathSep);
    if (sep == std::wstring::npos || dir.compare(sep + 1, std::wstring::npos, folderName) != 0) {
        return CreateDirectoryPath(dir);
    }
    return CreateDirectoryPath(dir.substr(0, sep + 1)) &&
           win32::MakeListedFolder(win32::PathToNative(dir)) != win32::FolderMade::kFailed;
}

// Writable: an absolute folder short enough for the names made in it, that exists or can be
// made, and takes a new file. A relative one would depend on the working folder.
bool IsWritableFolder(const std::wstring& dir, const std::wstring& folderName) {
    if (dir.empty() || dir[0] != kPathSep || dir.size() + kProbeNameRoom >= static_cast<size_t>(MAX_PATH)) return false;
    return MakeFolderPath(dir, folderName) && CanCreateFileIn(dir);
}

// The product folder on `root` when it is, or can be made into, a folder that takes a file.
// A folder made only for this test is removed again (only while empty).
bool IsUsableCandidate(const std::wstring& candidate, const std::wstring& folderName) {
    if (PathFileExistsW(candidate.c_str())) return IsFolder(candidate) && CanCreateFileIn(candidate);
    const bool usable = IsWritableFolder(candidate, folderName);
    std::error_code ec;
    std::filesystem::remove(win32::PathToNative(candidate), ec);
    return usable;
}

// True when `path` lies on the drive mounted at `root` (a root ending in a separator or not).
bool LiesOn(const std::wstring& path, const std::wstring& root) {
    const std::wstring prefix = root.empty() || root.back() == kPathSep ? root : root + kPathSepStr;
    return (path + kPathSepStr).rfind(prefix, 0) == 0;
}

// The mount point among `roots` that holds the home folder (the longest that is a prefix of it);
// empty when none does.
std::wstring DriveOfHome(const std::wstring& home, const std::vector<std::wstring>& roots) {
    std::wstring best;
    for (const std::wstring& root : roots) {
        if (LiesOn(home, root) && root.size() > best.size()) best = root;
    }
    return best;
}

// The user's home when it is an existing folder other than the root; empty otherwise.
std::wstring UsableHome(const OutputDiskQueries& disks) {
    if (!disks.homeFolder) return std::wstring();
    const std::wstring home = LessTrailingSep(disks.homeFolder());
    if (home.empty() || home[0] != kPathSep || home.size() < 2 || !IsFolder(home)) return std::wstring();
    return home;
}

// Where the proposal on a drive goes: into the home folder on the home's drive, else on top of
// the drive. The file-system root's own folders belong to the system, so a folder directly
// below "/" is never proposed.
std::wstring CandidateOn(const std::wstring& root, const std::wstring& homeDrive, const std::wstring& home,
                         const std::wstring& folderName) {
    const std::wstring parent = !home.empty() && root == homeDrive ? home : LessTrailingSep(root);
    if (parent.empty() || parent == kPathSepStr) return std::wstring();
    return parent + kPathSepStr + folderName;
}

// The product folder on the fixed drive with the most free space that can hold it; empty when
// there is none.
std::wstring FindReplacement(const std::wstring& folderName, const OutputDiskQueries& disks) {
    const std::vector<std::wstring> roots = disks.fixedDrives();
    const std::wstring home = UsableHome(disks);
    const std::wstring homeDrive = home.empty() ? std::wstring() : DriveOfHome(home, roots);
    std::vector<std::pair<uint64_t, std::wstring>> drives;
    for (const std::wstring& root : roots) drives.emplace_back(disks.freeBytes(root), root);
    std::stable_sort(drives.begin(), drives.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& drive : drives) {
        const std::wstring candidate = CandidateOn(drive.second, homeDrive, home, folderName);
        if (!candidate.empty() && IsUsableCandidate(candidate, folderName)) return candidate;
    }
    return std::wstring();
}

}  // namespace

const OutputDiskQueries& RealOutputDiskQueries() {
    static const OutputDiskQueries real{
        [] {
            std::map<int, std::vector<std::wstring>> drives;
            GetDrivesByType(drives);
            return drives[kDriveFixed];
        },
        [](const std::wstring& path) { return GetDiskFreeBytes(path); },
        [] {
            const char* home = g_get_home_dir();
            return home != nullptr ? win32::PathFromNative(home) : std::wstring();
        },
    };
    return real;
}

std::wstring CheckOutputDirectory(const std::wstring& folder, uint64_t minFreeBytes, const std::wstring& folderName,
                                  IUIShareCustom* ui, const OutputDiskQueries& disks) {
    const std::wstring dir = LessTrailingSep(folder);
    const bool writable = IsWritableFolder(dir, folderName);
    if (writable && disks.freeBytes(dir) >= minFreeBytes) return folder;

    const std::wstring replacement = FindReplacement(folderName, disks);
    if (replacement.empty() || LessTrailingSep(replacement) == dir) {
        // Nothing else to propose. A folder that takes no file cannot be used at all.
        if (!writable) {
            if (ui != nullptr) ui->TellCannotWrite(folder);
            return std::wstring();
        }
        if (ui != nullptr && ui->AskLowSpace(std::wstring()) != 0) return std::wstring();
        return folder;
    }
    if (ui == nullptr) return writable ? folder : std::wstring();
    if (!writable) return ui->AskUseRecommendedDir(replacement) ? replacement : std::wstring();
    switch (ui->AskLowSpace(replacement)) {
        case 1: return replacement;
        case 0: return folder;
        default: return std::wstring();
    }
}

bool CreateDirectoryPath(const std::wstring& folder) { return CreateDirTreeStd(folder); }
