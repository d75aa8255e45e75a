/*
 * Answers monitor, work-area and DPI questions from one process-wide IScreen kept in a
 * mutex-guarded slot. Once its arguments pass, a query takes a Monitors snapshot, picks or looks
 * up an entry in it and copies values out, so no monitor data is cached between calls. Handles are
 * list positions plus one: those made by the MonitorFrom functions are decoded by Find against a
 * fresh snapshot in GetMonitorInfoW and GetDpiForMonitor.
 */
#include "Screen.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>

#include "FixedScreen.h"

namespace win32 {

namespace {

struct ScreenSlot {
    std::mutex mutex;
    std::shared_ptr<IScreen> screen = std::make_shared<FixedScreen>();
};

ScreenSlot& Slot() {
    // Never destroyed: windows may still be placed while the process exits.
    static ScreenSlot* const slot = new ScreenSlot();
    return *slot;
}

// One reading of the screen, so a handle and what it names come from the same list.
struct Monitors {
    std::vector<MonitorDesc> list;  // never empty
    size_t primary = 0;

    // GetScreen locks only while copying the pointer. That shared copy keeps the screen alive
    // through GetMonitors, even if SetScreen replaces it meanwhile.
    Monitors() : list(GetScreen()->GetMonitors()) {
        if (list.empty()) list.push_back(FixedScreen::HeadlessMonitor());
        const auto marked = std::find_if(list.begin(), list.end(), [](const MonitorDesc& m) { return m.primary; });
        primary = marked != list.end() ? static_cast<size_t>(marked - list.begin()) : 0;
    }

    // Adding one keeps null free to mean "no monitor": index 0 becomes handle 1, and Find
    // subtracts the one again.
    static HMONITOR Handle(size_t index) { return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(index + 1)); }

    const MonitorDesc* Find(HMONITOR monitor) const {
        const uintptr_t n = reinterpret_cast<uintptr_t>(monitor);
        // A handle kept from a longer list fails here: with two monitors left, 3 gives null.
        if (n == 0 || n > list.size()) return nullptr;
        return &list[n - 1];
    }

    // The index of the monitor for `rect` (not empty) under `flags`; false for none.
    bool Pick(const RECT& rect, DWORD flags, size_t* index) const;
    // The monitor nearest the window; the primary one for a dead handle.
    const MonitorDesc& ForWindow(HWND hwnd) const;
};

// Both sides are tested before multiplying, because two negative extents, from rectangles apart on
// both axes, would give a positive product. Rectangles that only share an edge count as 0.
int64_t OverlapArea(const RECT& a, const RECT& b) {
    const int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

// On each axis at most one difference is positive, and overlap there gives 0. For a monitor
// spanning 0,0 to 1920,1080 and a rectangle starting at 2000,1100, dx is 80 and dy 20, so the
// result is 6800. Squares order the same way as distances, so no root is needed.
int64_t GapSquared(const RECT& a, const RECT& b) {
    const int64_t dx = std::max({int64_t{0}, int64_t{a.left} - b.right, int64_t{b.left} - a.right});
    const int64_t dy = std::max({int64_t{0}, int64_t{a.top} - b.bottom, int64_t{b.top} - a.bottom});
    return dx * dx + dy * dy;
}

// An empty rectangle stands for its top-left point: one pixel, so it overlaps the monitor
// holding that point.
RECT Measurable(const RECT& rect) {
    if (rect.right > rect.left && rect.bottom > rect.top) return rect;
    return RECT{rect.left, rect.top, rect.left + 1, rect.top + 1};
}

// The largest overlap wins whatever `flags` says; `flags` decides only when nothing overlaps. On
// false, `*index` is left unwritten.
bool Monitors::Pick(const RECT& rect, DWORD flags, size_t* index) const {
    int64_t bestArea = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const int64_t area = OverlapArea(list[i].rect, rect);
        if (area <= bestArea) continue;  // ties keep the earlier monitor
        bestArea = area;
        *index = i;
    }
    if (bestArea > 0) return true;
    if (flags == MONITOR_DEFAULTTOPRIMARY) {
        *index = primary;
        return true;
    }
    if (flags != MONITOR_DEFAULTTONEAREST) return false;
    int64_t bestGap = INT64_MAX;
    for (size_t i = 0; i < list.size(); ++i) {
        const int64_t gap = GapSquared(list[i].rect, rect);
        // Equal gaps keep the earlier monitor, as equal overlaps do above.
        if (gap >= bestGap) continue;
        bestGap = gap;
        *index = i;
    }
    return true;
}

const MonitorDesc& Monitors::ForWindow(HWND hwnd) const {
    RECT rc{};
    size_t index = primary;
    // Pick's result can be ignored: with the nearest flag and a list that is never empty it
    // succeeds. A failed GetWindowRect leaves `index` at the primary.
    if (::GetWindowRect(hwnd, &rc)) Pick(Measurable(rc), MONITOR_DEFAULTTONEAREST, &index);
    return list[index];
}

HMONITOR PickHandle(const RECT& rect, DWORD flags) {
    const Monitors monitors;
    size_t index = 0;
    return monitors.Pick(Measurable(rect), flags, &index) ? Monitors::Handle(index) : nullptr;
}

}  // namespace

std::shared_ptr<IScreen> GetScreen() {
    ScreenSlot& slot = Slot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    return slot.screen;
}

void SetScreen(std::shared_ptr<IScreen> screen) {
    if (!screen) screen = std::make_shared<FixedScreen>();
    ScreenSlot& slot = Slot();
    std::shared_ptr<IScreen> previous;  // released after the lock: its destructor may do work
    // Locals are destroyed in reverse order, so `previous` has to be declared before `lock` for
    // the old screen to go after the unlock.
    std::lock_guard<std::mutex> lock(slot.mutex);
    previous = std::exchange(slot.screen, std::move(screen));
}

RECT PrimaryMonitorRect() {
    const Monitors monitors;
    return monitors.list[monitors.primary].rect;
}

// The temporary snapshot lives until the end of the full expression, long enough for `work` to be
// copied out of the reference.
RECT GetWorkAreaForWindow(HWND hwnd) { return Monitors().ForWindow(hwnd).work; }

}  // namespace win32

using win32::Monitors;

HMONITOR MonitorFromRect(const RECT* rect, DWORD flags) {
    if (rect == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return win32::PickHandle(*rect, flags);
}

// The empty rectangle becomes one pixel in Measurable, so with monitors spanning 0 to 1920 and
// 1920 to 3840, x = 1920 belongs to the second.
HMONITOR MonitorFromPoint(POINT pt, DWORD flags) { return win32::PickHandle(RECT{pt.x, pt.y, pt.x, pt.y}, flags); }

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
    RECT rc{};
    if (::GetWindowRect(hwnd, &rc)) return win32::PickHandle(rc, flags);
    // Without a rectangle there is nothing to measure, so flags other than the null one, nearest
    // included, give the primary.
    if (flags == MONITOR_DEFAULTTONULL) return nullptr;
    return Monitors::Handle(Monitors().primary);
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
    if (info == nullptr || info->cbSize != sizeof(MONITORINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Monitors monitors;
    const win32::MonitorDesc* found = monitors.Find(monitor);
    if (found == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    info->rcMonitor = found->rect;
    info->rcWork = found->work;
    // Compares positions rather than reading `found->primary`, so the first monitor is reported as
    // primary when none is marked, and just one is when several are.
    info->dwFlags = found == &monitors.list[monitors.primary] ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

BOOL SystemParametersInfoW(UINT action, UINT /*uiParam*/, PVOID param, UINT /*winIni*/) {
    if (action != SPI_GETWORKAREA || param == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const Monitors monitors;
    *static_cast<RECT*>(param) = monitors.list[monitors.primary].work;
    return TRUE;
}

int GetSystemMetrics(int index) {
    if (index != SM_CXSCREEN && index != SM_CYSCREEN) return 0;
    const Monitors monitors;
    const RECT& rc = monitors.list[monitors.primary].rect;
    return index == SM_CXSCREEN ? rc.right - rc.left : rc.bottom - rc.top;
}

HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE type, UINT* dpiX, UINT* dpiY) {
    if (dpiX == nullptr || dpiY == nullptr) return E_INVALIDARG;
    if (type != MDT_EFFECTIVE_DPI && type != MDT_ANGULAR_DPI && type != MDT_RAW_DPI) return E_INVALIDARG;
    const Monitors monitors;
    const win32::MonitorDesc* found = monitors.Find(monitor);
    if (found == nullptr) return E_INVALIDARG;
    // One DPI per monitor here: effective, angular and raw are the same.
    *dpiX = found->dpi;
    *dpiY = found->dpi;
    return S_OK;
}

UINT GetDpiForWindow(HWND hwnd) {
    if (!::IsWindow(hwnd)) return 0;
    return Monitors().ForWindow(hwnd).dpi;
}
