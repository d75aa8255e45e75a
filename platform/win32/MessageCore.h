#pragma once
// Internal links between the parts of the message core (Window.cpp, MessageQueue.cpp,
// Timer.cpp, ThreadQueue.cpp). Not for use outside platform/win32.

#include "WinUser.h"

namespace win32 {

// Timer.cpp: kills every timer of `hwnd` (it died).
void KillWindowTimers(HWND hwnd);
// Timer.cpp: true when (hwnd, id) is a living timer whose TIMERPROC is `proc`.
bool IsTimerProc(HWND hwnd, UINT_PTR id, LPARAM proc);
// Window.cpp: the windows of an ended thread are dead.
void ForgetThreadWindows(DWORD threadId);

}  // namespace win32
