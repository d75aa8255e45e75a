#pragma once
// Monitors, work areas and DPI. The answers come from a replaceable IScreen: headless it is
// one 1920 x 1080 monitor at 96 DPI whose work area is all of it; with a display the kit
// installs one read from GDK; tests install their own monitors.
//
// An HMONITOR names the n-th monitor of the screen installed when it is used: callers ask for
// one and read it at once, as ours do. Any thread.

#include <memory>
#include <vector>

#include "WinUser.h"

struct HMONITOR__;
using HMONITOR = HMONITOR__*;
using PVOID = void*;

struct MONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
};
using LPMONITORINFO = MONITORINFO*;

constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
constexpr DWORD MONITORINFOF_PRIMARY = 1;

constexpr UINT SPI_GETWORKAREA = 0x0030;

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_SERVERR2 = 89;

enum MONITOR_DPI_TYPE { MDT_EFFECTIVE_DPI = 0, MDT_ANGULAR_DPI = 1, MDT_RAW_DPI = 2, MDT_DEFAULT = MDT_EFFECTIVE_DPI };

namespace win32 {

constexpr UINT kDefaultDpi = 96;

struct MonitorDesc {
    RECT rect{};  // the monitor in screen pixels
    RECT work{};  // the part windows may cover (without panels and docks)
    UINT dpi = kDefaultDpi;
    bool primary = false;
};

class IScreen {
public:
    virtual ~IScreen() = default;
    // The monitors in the system's order. Callers take the first one as primary when none is
    // marked, and the headless monitor when the list is empty (a display between two
    // configurations).
    virtual std::vector<MonitorDesc> GetMonitors() const = 0;
};

// The process-wide screen. SetScreen is for start-up and tests; null puts the headless one
// back.
std::shared_ptr<IScreen> GetScreen();
void SetScreen(std::shared_ptr<IScreen> screen);

// The primary monitor's rectangle: what the desktop window covers.
RECT PrimaryMonitorRect();
// The work area of the monitor nearest the window; the primary monitor's for a null or dead
// handle. What maximising and centring fit a window into.
RECT GetWorkAreaForWindow(HWND hwnd);

}  // namespace win32

// The monitor holding most of the rectangle; with none, by `flags`: null, the primary one or
// the nearest one. An empty rectangle counts as its top-left point.
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
HMONITOR MonitorFromPoint(POINT pt, DWORD flags);
// By the window's rectangle; a dead handle counts as off every monitor.
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
// cbSize must be sizeof(MONITORINFO). FALSE for a handle naming no monitor.
BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);
// SPI_GETWORKAREA only: the primary monitor's work area into the RECT at `param`.
BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID param, UINT winIni);
// SM_CXSCREEN, SM_CYSCREEN: the primary monitor's size; SM_SERVERR2: 0 (no server release);
// others 0.
int GetSystemMetrics(int index);

// The entry points of the built-in "Shcore.dll" and "User32.dll" (see Module.h).
// The monitor's DPI, the same horizontally and vertically; E_INVALIDARG for a handle naming no
// monitor, a null output or an unknown type.
HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE type, UINT* dpiX, UINT* dpiY);
// The DPI of the monitor nearest the window; 0 for a dead handle.
UINT GetDpiForWindow(HWND hwnd);
