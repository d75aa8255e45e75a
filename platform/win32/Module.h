#pragma once
// Run-time loaded libraries. Only the system libraries the program asks for its DPI are
// here, built in: "User32.dll" (GetDpiForWindow) and "Shcore.dll" (GetDpiForMonitor), both
// answering from the screen (Screen.h). Any other name fails as a missing library would.
// Any thread.

#include "WinTypes.h"

using HMODULE = void*;
// Any entry point; cast to its own type before calling. (void (*)() is the one type compilers
// accept casts to and from without a warning.)
using FARPROC = void (*)();

constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

// A module by file name, without case; ".dll" is added to a name without an extension.
// Null with ERROR_MOD_NOT_FOUND for names not built in.
HMODULE LoadLibraryW(LPCWSTR fileName);
// The exported function of that name (case counts); null with ERROR_PROC_NOT_FOUND, or
// ERROR_INVALID_HANDLE for a handle LoadLibraryW did not give.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// Built-in modules stay loaded; FALSE with ERROR_INVALID_HANDLE for anything else.
BOOL FreeLibrary(HMODULE module);
