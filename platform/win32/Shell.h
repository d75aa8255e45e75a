#pragma once
// ShellExecuteW for the "open" verb: the desktop's opener (xdg-open) started with exactly one
// argument, never through a shell. Tests install a recorder that receives the call instead.

#include <functional>
#include <string>

#include "WinTypes.h"

using HINSTANCE = void*;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;

// ShellExecuteW's failure values (all 32 or below).
constexpr int SE_ERR_FNF = 2;
constexpr int SE_ERR_PNF = 3;
constexpr int SE_ERR_ACCESSDENIED = 5;
constexpr int SE_ERR_OOM = 8;
constexpr int SE_ERR_NOASSOC = 31;

// A value above 32 when the opener was started (or recorded). 31 for any verb but "open" (or
// null), for parameters (the opener takes one argument) and for web addresses other than http
// and https; 2 when `file` is empty or names nothing; 8 when the start fails for want of
// memory, 2 when xdg-open is missing, 5 for other start failures. The opener runs detached and
// is reaped by a background waiter, so it never lingers as a zombie.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                        int show);

namespace win32 {

// Receives (verb, file, parameters) of each accepted call in place of starting the opener.
using ShellExecuteRecorder =
    std::function<void(const std::wstring& verb, const std::wstring& file, const std::wstring& parameters)>;
// Installs the recorder for the whole process; an empty function restores the real start.
void SetShellExecuteRecorder(ShellExecuteRecorder recorder);

}  // namespace win32
