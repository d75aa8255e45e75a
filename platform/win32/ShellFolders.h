#pragma once
// Special folders and the program's own path. The all-users application-data folder is
// $XDG_DATA_HOME (else ~/.local/share), the desktop is the XDG desktop folder, and the
// executable is /proc/self/exe.

#include "WinTypes.h"

constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;

using HMODULE = void*;

// Fills `path` (MAX_PATH characters) without a trailing separator. FALSE when the folder
// cannot be determined or does not fit; `create` makes the folder when it is missing.
BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int csidl, BOOL create);

// The running executable's path for a null module. Returns its length, or `size` with a
// truncated text and ERROR_INSUFFICIENT_BUFFER, or 0 on failure.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR path, DWORD size);
