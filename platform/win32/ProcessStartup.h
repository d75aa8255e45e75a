#pragma once
// The process-wide start-up calls of the program's entry: the C runtime's stream limit, OLE and
// Winsock, and the command line. OLE and Winsock need no start-up here (drops and sockets work
// without it), so their calls succeed and only count. Main thread.

#include <string>
#include <vector>

#include "WinUser.h"

// Raises the soft open-file limit to `count` (or the hard limit when that is lower); a higher
// soft limit stays. The soft limit then in force, or -1 when it cannot be read or set.
int _setmaxstdio(int count);

// Succeeds; the calls nest, and OleUninitialize ends one of them.
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();
// The number of OleInitialize calls not ended yet.
int OleInitializeCount();

constexpr WORD MAKEWORD(BYTE low, BYTE high) { return static_cast<WORD>(low | (high << 8)); }
constexpr BYTE LOBYTE(WORD w) { return static_cast<BYTE>(w & 0xFF); }
constexpr BYTE HIBYTE(WORD w) { return static_cast<BYTE>(w >> 8); }
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
};
using LPWSADATA = WSADATA*;
// Gives the version asked for (2.2 and below are all there is) and 0.
int WSAStartup(WORD versionRequested, LPWSADATA data);
// 0; -1 without a matching WSAStartup.
int WSACleanup();
int WSAStartupCount();

namespace win32 {
// main() hands its argv over once; the program's arguments after its path come back as wide
// strings. Argument texts are UTF-8 (invalid bytes become U+FFFD).
void SetProcessArguments(int argc, const char* const* argv);
// Every argument after the program path, in order.
std::vector<std::wstring> GetProcessArguments();
}  // namespace win32
