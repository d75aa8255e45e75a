#pragma once
// The private-profile (INI file) calls the settings classes make. Files keep the encoding they
// have: UTF-16LE with FF FE, UTF-8 with EF BB BF, else the ANSI code page (UTF-8 here); a file
// that a write creates is ANSI, as on Windows. Every write rewrites only the line it changes
// and replaces the file atomically.

#include "WinTypes.h"

// Copies the value of `key` in `section` (at most size-1 characters and a terminator) and
// returns the number of characters copied. A missing file, section or key gives `defaultValue`
// without its trailing blanks. A null section or key gives 0 and ERROR_INVALID_PARAMETER.
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR returned, DWORD size,
                               LPCWSTR fileName);

// Sets `key` in `section` to `value`, adding the section or key when missing. FALSE with the
// last error set when the file cannot be read or replaced; the file is then unchanged.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
