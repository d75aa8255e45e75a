#pragma once
// Window attributes for the desktop compositor. There is no compositor to tell here: the calls
// succeed and record what they were told, so tests can read it.

#include <optional>

#include "WinUser.h"

using LPCVOID = const void*;

constexpr DWORD DWMWA_TRANSITIONS_FORCEDISABLED = 3;
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006);

// `value` points to a 32-bit value (BOOL or DWORD): S_OK; a dead window: E_HANDLE; no value
// or another size: E_INVALIDARG. Any thread.
HRESULT DwmSetWindowAttribute(HWND hwnd, DWORD attribute, LPCVOID value, DWORD size);

namespace win32 {

// The last value set for a living window's attribute; nullopt when none was.
std::optional<DWORD> GetRecordedDwmAttribute(HWND hwnd, DWORD attribute);

}  // namespace win32
