#pragma once
// Anonymous pipes, the server end of named pipes, and the reads and writes on descriptor handles
// (pipe ends), over POSIX. Every end is close-on-exec: a child gets a pipe end only as one of its
// standard handles.

#include <string>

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
constexpr DWORD ERROR_BAD_PIPE = 230;
constexpr DWORD ERROR_NO_DATA = 232;
constexpr DWORD ERROR_PIPE_LISTENING = 536;

constexpr DWORD PIPE_ACCESS_DUPLEX = 0x3;
constexpr DWORD WRITE_DAC = 0x00040000;
constexpr DWORD FILE_FLAG_FIRST_PIPE_INSTANCE = 0x00080000;
constexpr DWORD PIPE_TYPE_BYTE = 0x0;
constexpr DWORD PIPE_TYPE_MESSAGE = 0x4;
constexpr DWORD PIPE_READMODE_BYTE = 0x0;
constexpr DWORD PIPE_WAIT = 0x0;
constexpr DWORD PIPE_REJECT_REMOTE_CLIENTS = 0x8;

// The size is a hint that Windows may round; the system's pipe size is kept.
BOOL CreatePipe(PHANDLE readPipe, PHANDLE writePipe, LPSECURITY_ATTRIBUTES attributes, DWORD size);

// Blocks until some bytes are there and returns what came (possibly fewer than asked). At the
// end of a pipe whose write ends are all closed: FALSE with ERROR_BROKEN_PIPE and 0 read.
// Overlapped I/O is not supported (ERROR_INVALID_PARAMETER).
BOOL ReadFile(HANDLE file, void* buffer, DWORD bytesToRead, DWORD* bytesRead, LPOVERLAPPED overlapped);
// Writes all bytes, blocking while the pipe is full. A pipe without readers gives FALSE with
// ERROR_NO_DATA instead of a SIGPIPE.
BOOL WriteFile(HANDLE file, const void* buffer, DWORD bytesToWrite, DWORD* bytesWritten, LPOVERLAPPED overlapped);

// The server end of the named pipe "\\.\pipe\NAME": a listening Unix-domain stream socket at
// NamedPipePath(name). Byte mode only (PIPE_TYPE_MESSAGE: ERROR_INVALID_PARAMETER), one client:
// the first peer of this user that connects is taken by the next call on the handle (no
// ConnectNamedPipe), peers of other users are turned away, later peers are never answered.
// Before a client is there, reads and writes fail with ERROR_PIPE_LISTENING. A socket file
// left by a process that died is replaced; one with a live server gives ERROR_ACCESS_DENIED,
// as Windows answers FILE_FLAG_FIRST_PIPE_INSTANCE. Buffer sizes and the time-out are hints
// the system's own sizes stand for. CloseHandle removes the socket file.
HANDLE CreateNamedPipeW(LPCWSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD outBufferSize,
                        DWORD inBufferSize, DWORD defaultTimeOut, LPSECURITY_ATTRIBUTES attributes);

// Copies up to `bufferSize` waiting bytes of a named pipe's client without taking them, and
// says how many wait in all. No client yet: FALSE with ERROR_BAD_PIPE; the client gone with
// nothing left to read: FALSE with ERROR_BROKEN_PIPE. Byte mode leaves `bytesLeftThisMessage` 0.
BOOL PeekNamedPipe(HANDLE pipe, void* buffer, DWORD bufferSize, DWORD* bytesRead, DWORD* totalBytesAvail,
                   DWORD* bytesLeftThisMessage);

namespace win32 {

// Writes what the write end of an anonymous pipe takes now, never waiting for room: the end is
// made non-blocking for good (only this process holds it). TRUE with `written` set, 0 when the
// pipe is full; FALSE with the last error set when the write failed (ERROR_NO_DATA: nobody reads,
// and no SIGPIPE is raised).
BOOL WritePipeNow(HANDLE writeEnd, const void* buffer, DWORD size, DWORD* written);

// The socket file of "\\.\pipe\NAME": RuntimeDir() + "/NAME.pipe". Empty, with the last error
// set, for a name without that prefix or with a '/', a backslash or nothing after it
// (ERROR_INVALID_NAME), without a runtime folder, or when the path is too long for a socket
// address (ERROR_FILENAME_EXCED_RANGE).
std::string NamedPipePath(LPCWSTR name);

}  // namespace win32
