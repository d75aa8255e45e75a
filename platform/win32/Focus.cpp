// The keyboard focus of each thread: recorded state, as activation is.

#include "WinUser.h"

namespace {

// Windows keeps one focus window per thread input; handles are never reused, so a stale one
// is simply reported as no focus.
thread_local HWND t_focus = nullptr;

HWND LivingFocus() {
    if (t_focus != nullptr && !IsWindow(t_focus)) t_focus = nullptr;
    return t_focus;
}

}  // namespace

HWND SetFocus(HWND hwnd) {
    const HWND previous = LivingFocus();
    if (hwnd != nullptr && GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId()) {
        if (IsWindow(hwnd)) SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return nullptr;
    }
    if (hwnd == previous) return previous;
    t_focus = hwnd;
    if (previous != nullptr) SendMessageW(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    // The losing window may have moved the focus on; then that move stands.
    if (hwnd != nullptr && t_focus == hwnd) SendMessageW(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND GetFocus() { return LivingFocus(); }
