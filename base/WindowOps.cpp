/*
 * Finds windows by polling and raises them by briefly sharing input state with the foreground
 * thread; activation is raising plus a z-order change.
 */
#include "WindowOps.h"

namespace {

constexpr DWORD kLookIntervalMs = 100;

// FindWindowW takes null as a wildcard; an empty string would be compared literally.
LPCWSTR NullWhenEmpty(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

HWND WaitForWindow(const std::wstring& className, const std::wstring& windowTitle, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (const HWND found = FindWindowW(NullWhenEmpty(className), NullWhenEmpty(windowTitle))) return found;
        if (GetTickCount() - start >= timeoutMs) return nullptr;  // unsigned: wrap-safe
        // Not cut to the time left: time-out 250 looks near 0, 100, 200 and 300 ms.
        Sleep(kLookIntervalMs);
    }
}

int BringWindowToFront(HWND hwnd) {
    ShowWindow(hwnd, SW_SHOW);
    if (IsIconic(hwnd) == TRUE) {
        SendMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        ShowWindow(hwnd, SW_SHOWNORMAL);
    }
    const DWORD self = GetCurrentThreadId();
    const DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    if (foregroundThread == self) return SetForegroundWindow(hwnd);
    const BOOL attached = AttachThreadInput(self, foregroundThread, TRUE);
    const BOOL result = SetForegroundWindow(hwnd);
    // Left attached, the two threads would go on sharing one input queue.
    if (attached) AttachThreadInput(self, foregroundThread, FALSE);
    return result;
}

int ActivateWindow(HWND hwnd) {
    BringWindowToFront(hwnd);
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}
