#pragma once
// Anonymous pipes and the reads and writes on descriptor handles (pipe ends), over POSIX.
// Both ends are close-on-exec: a child gets a pipe end only as one of its standard handles.

#include "FileApi.h"
#include "WinTypes.h"

// Inheritance has no meaning here (see above); the structure exists so callers can say what
// they would ask of Windows.
struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
};

struct OVERLAPPED;
using LPOVERLAPPED = OVERLAPPED*;
using PHANDLE = HANDLE*;

constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_NO_DATA = 232;

// The size is a hint that Windows may round; the system's pipe size is kept.
BOOL CreatePipe(PHANDLE readPipe, PHANDLE writePipe, LPSECURITY_ATTRIBUTES attributes, DWORD size);

// Blocks until some bytes are there and returns what came (possibly fewer than asked). At the
// end of a pipe whose write ends are all closed: FALSE with ERROR_BROKEN_PIPE and 0 read.
// Overlapped I/O is not supported (ERROR_INVALID_PARAMETER).
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, LPOVERLAPPED overlapped);
// Writes all bytes, blocking while the pipe is full. A pipe without readers gives FALSE with
// ERROR_NO_DATA instead of a SIGPIPE.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, LPOVERLAPPED overlapped);
