#pragma once
// Waiting on kernel objects.

#include "WinTypes.h"

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// Waits for a waitable handle (a process); WAIT_FAILED with ERROR_INVALID_HANDLE for any other.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
