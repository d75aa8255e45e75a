/*
 * Building the manager looks for a data folder and hands it to poppler, a setting shared by the
 * whole process, before this manager can run a mission. The candidates are tried in order and the
 * first that exists wins.
 */
#include "CPDF2ImageMissionManager.h"

#include <poppler/cpp/poppler-global.h>

#include "FileApi.h"
#include "PathSep.h"
#include "ProgramFolders.h"
#include "ShellFolders.h"
#include "Utf.h"

namespace {

bool IsFolder(const std::wstring& path) { return PathIsDirectoryW(path.c_str()) != FALSE; }

// Keeps the joined path from getting two separators; a path of one character stays, so a root is
// not made empty.
std::wstring WithoutTrailingSeparator(std::wstring path) {
    if (path.size() > 1 && path.back() == kPathSep) path.pop_back();
    return path;
}

// Empty when the path has no separator, which drops both program folder candidates.
std::wstring ProgramFolder() {
    wchar_t path[1024] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, 1024);
    const std::wstring full(path, length);
    const size_t sep = full.rfind(kPathSep);
    return sep == std::wstring::npos ? std::wstring() : full.substr(0, sep);
}

}  // namespace

CPDF2ImageMissionManager::CPDF2ImageMissionManager(CPDF2ImageMissionCreateFactory* factory)
    : CPMissionManager(factory, 1) {
    const std::wstring folder = PopplerDataFolder(GetDataDir().str(), ProgramFolder());
    if (!folder.empty()) poppler::set_data_dir(win32::PathToNative(folder));
}

std::wstring CPDF2ImageMissionManager::PopplerDataFolder(const std::wstring& dataDir, const std::wstring& programDir) {
    const std::wstring sub = std::wstring(1, kPathSep) + L"popplerdata";
    std::vector<std::wstring> candidates;
    if (!dataDir.empty()) candidates.push_back(WithoutTrailingSeparator(dataDir) + sub);
    if (!programDir.empty()) {
        candidates.push_back(programDir + sub);
        // With the program in /opt/app/bin this climbs to /opt and looks there for the data
        // folder.
        candidates.push_back(programDir + L"/../../" + kDataFolderName + sub);
    }
    for (const std::wstring& candidate : candidates) {
        if (IsFolder(candidate)) return candidate;
    }
    return std::wstring();
}
