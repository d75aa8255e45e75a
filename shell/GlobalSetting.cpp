/*
 * Keeps the program-wide flags in atomics and moves them between memory and one ini file. The
 * constructor binds the instance to the file's path but reads nothing, so the members' initial
 * values hold until Load runs. Load and Save both choose the section before touching a key.
 */
#include "GlobalSetting.h"

#include "PathSep.h"
#include "ProgramFolders.h"
#include "SystemInfo.h"

namespace {

constexpr const wchar_t* kConfigFileName = L"config.ini";
constexpr const wchar_t* kSection = L"PUBLIC";

void AppendSeparator(std::wstring& path) {
    if (!path.empty() && path.back() != kPathSep) path += kPathSep;
}

}  // namespace

std::wstring GetConfigIniStdPath() {
    std::wstring path = GetProgramDataDir();
    // Without the data folder the file name alone would be relative to the working folder.
    if (path.empty()) return path;
    AppendSeparator(path);
    ToBackslashes(path);
    path += kDataFolderName;
    AppendSeparator(path);
    ToBackslashes(path);
    path += kConfigFileName;
    return path;
}

GlobalSetting::GlobalSetting() { SetFile(GetConfigIniStdPath()); }

GlobalSetting::~GlobalSetting() = default;

// Atomics cannot be copied as members, so each value is loaded and stored by hand. A new field
// must be added here too, or ResetForTesting would leave its old value in place.
GlobalSetting& GlobalSetting::operator=(const GlobalSetting& other) {
    CFileIni::operator=(other);
    doubleClickFile = other.doubleClickFile.load();
    doneOpenFile = other.doneOpenFile.load();
    doneCreatDir = other.doneCreatDir.load();
    haveFileRelation = other.haveFileRelation.load();
    videoHw = other.videoHw.load();
    loggedIn = other.loggedIn.load();
    return *this;
}

GlobalSetting& GlobalSetting::Instance() {
    static GlobalSetting instance;
    return instance;
}

void GlobalSetting::ResetForTesting() {
    GlobalSetting& instance = Instance();
    instance = GlobalSetting();
}

void GlobalSetting::Load() {
    section = kSection;
    // A missing key keeps the current value here and for videoHw; the three flags below fall back
    // to fixed defaults instead.
    int32_t doubleClick = GetInt(L"doubleclickfile", doubleClickFile);
    doneOpenFile = GetBool(L"doneOpenFile", true);
    doneCreatDir = GetBool(L"doneCreatDir", true);
    haveFileRelation = GetBool(L"haveFileRelation", false);
    // Taken as unsigned, so every negative value counts as above 1 too.
    if (static_cast<uint32_t>(doubleClick) > 1) doubleClick = 1;
    doubleClickFile = doubleClick;
    videoHw = GetBool(L"videoHw", videoHw);
}

bool GlobalSetting::Save() {
    section = kSection;
    // Every key is tried, also after a failed one.
    bool saved = SetBool(L"doneOpenFile", doneOpenFile);
    // The call stands left of &&, so an earlier failure cannot short-circuit it.
    saved = SetBool(L"doneCreatDir", doneCreatDir) && saved;
    saved = SetInt(L"doubleclickfile", doubleClickFile) && saved;
    saved = SetBool(L"haveFileRelation", haveFileRelation) && saved;
    saved = SetBool(L"videoHw", videoHw) && saved;
    return saved;
}
