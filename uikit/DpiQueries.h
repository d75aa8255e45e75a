#pragma once
// The DPI answers the scale rule asks the system for: the device-context DPI of a window,
// "GetDpiForMonitor" of "Shcore.dll" (effective DPI of the monitor nearest the window) and
// "GetDpiForWindow" of "User32.dll". Failures stand for a missing library, a missing entry
// point or a failed call. The real answers come from the platform's screen (the system DPI is
// the primary monitor's); tests install their own queries, or their own screen.

#include <memory>

#include "WinUser.h"

class IDpiQueries {
public:
    virtual ~IDpiQueries() = default;
    // GetDeviceCaps(window DC, LOGPIXELSX).
    virtual int GetDeviceCapsDpi(HWND hwnd) const = 0;
    // Horizontal effective DPI of the monitor nearest the window's rectangle; false on failure.
    virtual bool GetDpiForMonitor(HWND hwnd, UINT* dpiX) const = 0;
    // The window's DPI; false when the library or the entry point is missing.
    virtual bool GetDpiForWindow(HWND hwnd, UINT* dpi) const = 0;
};

// The process-wide queries; tests replace them, a null argument restores the real ones.
const IDpiQueries& GetDpiQueries();
void SetDpiQueriesForTesting(std::unique_ptr<IDpiQueries> queries);
