// Update regions and WM_PAINT generation of the message core.

#include <algorithm>

#include "MessageCore.h"
#include "WinUser.h"
#include "WindowTable.h"

using win32::WindowRecord;
using win32::WindowTable;

namespace {

// Keeps one bounding update rectangle per window, in client coordinates inside the window's
// record, and turns it into WM_PAINT. Invalidation grows the rectangle, validation or
// TakeUpdateRect empties it, and a non-empty one yields a paint either at once through
// UpdateWindow or when NextPaintMessage is asked.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT ClientOf(const WindowRecord& r) { return RECT{0, 0, r.rect.right - r.rect.left, r.rect.bottom - r.rect.top}; }

// An empty side is skipped because its zeros would pull the result to the origin: {} with
// (50,50,60,60) would give (0,0,60,60).
RECT Union(const RECT& a, const RECT& b) {
    if (IsEmpty(a)) return b;
    if (IsEmpty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // Rectangles that do not overlap give inverted edges here, which become all zeros.
    return IsEmpty(r) ? RECT{} : r;
}

}  // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL /*erase*/) {
    const bool found = WindowTable::Instance().Write(hwnd, [&](WindowRecord& r) {
        const RECT client = ClientOf(r);
        r.update = Union(r.update, rect != nullptr ? Intersect(*rect, client) : client);
    });
    if (!found) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return found ? TRUE : FALSE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    const bool found = WindowTable::Instance().Write(hwnd, [&](WindowRecord& r) {
        // A bounding rectangle cannot lose a part: only a rectangle covering it empties it.
        if (rect == nullptr || (rect->left <= r.update.left && rect->top <= r.update.top &&
                                rect->right >= r.update.right && rect->bottom >= r.update.bottom)) {
            r.update = RECT{};
        }
    });
    if (!found) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return found ? TRUE : FALSE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL /*erase*/) {
    RECT update{};
    if (!WindowTable::Instance().Read(hwnd, [&](const WindowRecord& r) { update = r.update; })) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (rect != nullptr) *rect = update;
    return IsEmpty(update) ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
    RECT update{};
    // FALSE means either an unknown window or nothing to paint; IsWindow tells them apart, so a
    // live window with no update succeeds.
    if (!GetUpdateRect(hwnd, &update, FALSE)) return IsWindow(hwnd);
    // Emptied before the send, so what the handler invalidates while painting stays for a later
    // WM_PAINT.
    win32::TakeUpdateRect(hwnd);
    SendMessageW(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

namespace win32 {

RECT TakeUpdateRect(HWND hwnd) {
    RECT update{};
    // Read and cleared within one Write, so an invalidation from another thread is either returned
    // here or kept.
    WindowTable::Instance().Write(hwnd, [&](WindowRecord& r) {
        update = r.update;
        r.update = RECT{};
    });
    return update;
}

bool NextPaintMessage(HWND hwnd, LPMSG msg) {
    const DWORD self = GetCurrentThreadId();
    const std::vector<HWND> found = WindowTable::Instance().Select([&](const WindowRecord& r) {
        // The update is left in place, so the window is found again until it is taken or
        // validated.
        return r.threadId == self && r.visible && !r.destroying && !IsEmpty(r.update) &&
               (hwnd == nullptr || r.handle == hwnd);
    });
    if (found.empty()) return false;
    *msg = MSG{};
    msg->hwnd = found.front();
    msg->message = WM_PAINT;
    msg->time = GetTickCount();
    return true;
}

}  // namespace win32
