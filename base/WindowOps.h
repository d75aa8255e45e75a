#pragma once
// Window operations several parts share: waiting for a window to appear and bringing a
// window to the front.

#include <string>

#include "WinUser.h"

// Looks for the window at once and then every 100 ms until `timeoutMs` passed by the tick
// count (a wrap of the count does not end the wait early). An empty class name or title
// matches any. Time-out 0 still looks once. Null when not found.
HWND WaitForWindow(const std::wstring& className, const std::wstring& windowTitle, DWORD timeoutMs);
// Shows the window (restoring it when minimised) and makes it the foreground window, attaching
// to the foreground thread's input meanwhile when that is another thread. SetForegroundWindow's
// result.
int BringWindowToFront(HWND hwnd);
// BringWindowToFront, then the window goes to the top of the z-order. SetWindowPos's result.
int ActivateWindow(HWND hwnd);
