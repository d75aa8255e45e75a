/*
 * Each path is built from the one before it: the shell's folder lookup feeds the data folder,
 * which feeds the settings and temporary paths. The emptiness test at each step carries a failed
 * lookup through to the caller.
 */
#include "ProgramFolders.h"

#include "FileApi.h"
#include "OutputNaming.h"
#include "PathSep.h"
#include "ShellFolders.h"

namespace {

SStringW ShellFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, path, csidl, FALSE)) return SStringW();
    return SStringW(path);
}

}  // namespace

SStringW GetDesktopDir() { return ShellFolder(CSIDL_DESKTOP); }

SStringW GetCommonAppDataDir() { return ShellFolder(CSIDL_COMMON_APPDATA); }

SStringW GetDataDir() {
    const SStringW appData = GetCommonAppDataDir();
    if (appData.IsEmpty()) return SStringW();
    // Ends in a separator, so that callers can append a file name directly.
    return appData + kPathSep + kDataFolderName + kPathSep;
}

SStringW GetConfigIniPath() {
    const SStringW dataDir = GetDataDir();
    return dataDir.IsEmpty() ? SStringW() : dataDir + L"config.ini";
}

SStringW GetTempDir() {
    const SStringW dataDir = GetDataDir();
    return dataDir.IsEmpty() ? SStringW() : dataDir + L"temp" + kPathSep;
}

void EnsureDataFolders() {
    const SStringW dataDir = GetDataDir();
    if (dataDir.IsEmpty() || PathFileExistsW(dataDir)) return;
    (void)CreateDirTree(dataDir);
}
