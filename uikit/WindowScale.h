#pragma once
// The scale percent of a window: which DPI query the system version calls for, what that query
// answers, and the kit's scale steps a percent is lowered to.

#include "WinUser.h"

// Where the DPI of a window comes from on a system of a given version.
enum class ScaleDpiSource {
    Fixed100,    // systems without per-monitor DPI: always 100 percent
    DeviceCaps,  // the window's device context, LOGPIXELSX
    MonitorDpi,  // "GetDpiForMonitor" of "Shcore.dll", effective DPI of the nearest monitor
    WindowDpi,   // "GetDpiForWindow" of "User32.dll"
};

// The DPI query for a system version; an unreadable version is 0.0.0.
ScaleDpiSource ScaleDpiSourceFor(DWORD major, DWORD minor, DWORD build);

// The window's scale percent (100 at 96 DPI), not yet normalised. Every failure on the way
// (version, library, entry point, call) gives 100.
int GetWindowScalePercent(HWND hwnd);

// The kit's scale step at or below `percent`: 100, 125, ... 300; below 125 gives 100, from 300
// on 300.
int NormalizeScalePercent(int percent);
