#pragma once
// Lets several independent clients watch a native window's messages: each attaches, through a
// handle of its own, one handler that runs before the window's procedure and one that runs
// after it. The window is subclassed while any handle has a before-handler for it.
// UI thread only (the registry is not locked); handlers run on the window's thread.
//
// Handlers of one window run in handle order: the order in which the handles were made (each
// handle takes a serial number at construction, its identity in the registry).

#include <cstdint>
#include <functional>

#include "WinUser.h"

// Returns the handler's answer; see HookedWndProc for what the answers mean.
using WndProcHandler = std::function<LRESULT(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)>;

// A client's attachment to one window. Owned by the client; the destructor detaches it.
class WndProcHook {
public:
    WndProcHook();
    ~WndProcHook();
    WndProcHook(const WndProcHook&) = delete;
    WndProcHook& operator=(const WndProcHook&) = delete;

    // The hooked window; null when not attached.
    HWND GetHwnd() const { return m_hwnd; }
    uint64_t GetSerial() const { return m_serial; }

private:
    friend int AttachWndProcHook(WndProcHook& handle, HWND hwnd, WndProcHandler before, WndProcHandler after);
    friend void DetachWndProcHook(WndProcHook& handle);

    const uint64_t m_serial;
    HWND m_hwnd = nullptr;
};

// 0: attached; the window is subclassed by its first handle only. -1, with the handlers
// discarded: the window is dead or of another thread, or the handle is attached already.
int AttachWndProcHook(WndProcHook& handle, HWND hwnd, WndProcHandler before, WndProcHandler after);
// Removes the handle's handlers; the last handle of a window puts its saved procedure back.
// An unattached handle does nothing.
void DetachWndProcHook(WndProcHook& handle);
// The procedure of a hooked window. Before-handlers run in handle order until one returns 0;
// the saved procedure runs when none ran or the last one that ran returned exactly 1, and its
// answer is the result; otherwise that handler's answer is. Then the after-handlers run in
// handle order until one returns 0; their answers change nothing. An empty handler counts as
// answering 1. A window the registry does not know answers 0.
LRESULT HookedWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
