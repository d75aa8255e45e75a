#pragma once
// The program's fixed folders: the desktop, the application-data folder, the program's data
// folder inside it, its settings file and its temporary folder. Each call looks the folders up
// again. An unknown application-data folder makes every path built on it empty, never a path
// in the file-system root.

#include "SString.h"

// The name of the program's folder inside the application-data folder.
inline constexpr const wchar_t* kDataFolderName = L"ZoVIRAzovezidEr";

// The desktop folder without a trailing separator; empty when it cannot be determined.
SStringW GetDesktopDir();
// The application-data folder without a trailing separator; empty when it is unknown.
SStringW GetCommonAppDataDir();
// Application data + "/ZoVIRAzovezidEr/"; empty when application data is unknown.
SStringW GetDataDir();
// The data folder + "config.ini"; empty when application data is unknown.
SStringW GetConfigIniPath();
// The data folder + "temp/"; empty when application data is unknown. Not created here.
SStringW GetTempDir();
// Creates the data folder when it is missing, with any missing parents (a fresh account may
// not have the application-data folder yet). Failure is not reported.
void EnsureDataFolders();
