#pragma once
// Run-time loaded libraries. The system libraries the program asks for its DPI are built in:
// "User32.dll" (GetDpiForWindow) and "Shcore.dll" (GetDpiForMonitor), both answering from the
// screen (Screen.h). Debian libraries the program loads at run time are opened by soname from
// the system's library path ("MediaInfo.dll" is "libmediainfo.so.0"). Any other name fails as
// a missing library would. Any thread.

#include <string>

#include "WinTypes.h"

using HMODULE = void*;
// Any entry point; cast to its own type before calling. (void (*)() is the one type compilers
// accept casts to and from without a warning.)
using FARPROC = void (*)();

constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;

// A module by file name, without case; ".dll" is added to a name without an extension.
// Null with ERROR_MOD_NOT_FOUND for names neither built in nor mapped, or whose library is not
// installed. Each successful load of a mapped library wants its own FreeLibrary.
HMODULE LoadLibraryW(LPCWSTR fileName);
// The exported function of that name (case counts); null with ERROR_PROC_NOT_FOUND, or
// ERROR_INVALID_HANDLE for a handle LoadLibraryW did not give.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
// Built-in modules stay loaded; a mapped library is closed when its loads are all freed.
// FALSE with ERROR_INVALID_HANDLE for anything else.
BOOL FreeLibrary(HMODULE module);

// Points a mapped Windows name (e.g. L"MediaInfo.dll") at another soname, such as one that is
// not installed, so tests can take the missing-library path; an empty soname restores the real
// mapping. Loads made before keep their library.
void SetSystemLibraryForTesting(const std::wstring& fileName, const std::string& soname);

// The soname a mapped Windows name opens now (a test's replacement included); empty for a name
// that is not mapped. For a child program that opens the library itself.
std::string SystemLibrarySoname(const std::wstring& fileName);
