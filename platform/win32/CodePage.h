#pragma once
// MultiByteToWideChar and WideCharToMultiByte with their Windows contracts (size query with a
// zero output length, -1 input length counting the terminator, 0 and a last error on failure).
// The ANSI and OEM code pages are UTF-8 here; any other numbered code page goes through iconv.

#include "WinTypes.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcBytes, LPWSTR dst, int dstChars);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcChars, LPSTR dst, int dstBytes,
                        LPCSTR defaultChar, BOOL* usedDefaultChar);
