#pragma once
// The main window's handle: the window the workers tell about finished files. The main window
// sets it when it is created and clears it when it goes; tests set a window of their own.
// Any thread may read it.

#include "WinTypes.h"

// Null until set, and after it is cleared.
HWND MainWindowHandle();
void SetMainWindowHandle(HWND hwnd);
