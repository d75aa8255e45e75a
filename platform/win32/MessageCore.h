#pragma once
// Internal links between the parts of the message core (Window.cpp, MessageQueue.cpp,
// Timer.cpp, ThreadQueue.cpp). Not for use outside platform/win32.

#include "WinUser.h"

namespace win32 {

// Timer.cpp: kills every timer of `hwnd` (it died).
void KillWindowTimers(HWND hwnd);
// Timer.cpp: true when (hwnd, id) is a living timer whose TIMERPROC is `proc`.
bool IsTimerProc(HWND hwnd, UINT_PTR id, LPARAM proc);
// Ole.cpp: a dying window lets go of its drop target.
void ReleaseDropTargetOf(HWND hwnd);
// Window.cpp: the windows of an ended thread are dead.
void ForgetThreadWindows(DWORD threadId);
// PaintApi.cpp: a WM_PAINT for the first visible window of this thread (matching `hwnd`
// unless null) that has an update region; false when none.
bool NextPaintMessage(HWND hwnd, LPMSG msg);
// PaintApi.cpp: empties the update region and returns what it held.
RECT TakeUpdateRect(HWND hwnd);

}  // namespace win32
