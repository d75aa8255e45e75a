/*
 * Builds the path of a feature's settings folder, creates it, binds a CFileIni to a file inside it
 * and writes text values through the profile API. An empty string means the base folder is
 * unknown, and it is tested before anything is appended.
 */
#include "ModuleSettingsFile.h"

#include "CFileIni.h"
#include "OutputNaming.h"
#include "PathSep.h"
#include "Profile.h"
#include "ProgramFolders.h"

std::wstring ModuleSettingsDir(std::wstring_view folder) {
    const std::wstring dataDir = GetDataDir().str();
    if (dataDir.empty()) return std::wstring();
    // Nothing is put between the two parts, so the data folder text has to end with a separator
    // itself.
    return dataDir + std::wstring(folder) + kPathSep;
}

void EnsureModuleSettingsDir(std::wstring_view folder) {
    const std::wstring moduleDir = ModuleSettingsDir(folder);
    if (moduleDir.empty()) return;
    (void)CreateDirTreeStd(moduleDir);
}

void BindModuleSettingsFile(CFileIni& ini, std::wstring_view folder, std::wstring_view fileName) {
    EnsureModuleSettingsDir(folder);
    const std::wstring moduleDir = ModuleSettingsDir(folder);
    // It holds the user's folders: only the user reads it, as the other settings files.
    if (!moduleDir.empty()) (void)ini.SetFile(moduleDir + std::wstring(fileName), 0600);
}

std::wstring DefaultOutputFolder() {
    const std::wstring desktop = GetDesktopDir().str();
    return desktop.empty() ? std::wstring() : desktop + kPathSep;
}

void WriteSettingsText(const CFileIni& ini, const std::wstring& key, const std::wstring& text) {
    // The section comes from the object, so it has to be selected before this call, as
    // SaveSettingsKeys does.
    WritePrivateProfileStringW(ini.section.c_str(), key.c_str(), text.c_str(), ini.GetFilePath().c_str());
}
