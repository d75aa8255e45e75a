/*
 * Subclasses native windows and shares each among several handles. The first attach saves the
 * window's procedure and installs HookedWndProc, which works from the registry's handlers; the
 * last detach puts the saved procedure back. The three maps are keyed by window and gain and lose
 * its entry together.
 */
#include "WndProcHook.h"

#include <map>

namespace {

using Handlers = std::map<uint64_t, WndProcHandler>;  // handle serial -> handler

struct HookRegistry {
    std::map<HWND, WNDPROC> saved;
    std::map<HWND, Handlers> before;
    std::map<HWND, Handlers> after;
    uint64_t nextSerial = 1;
};

// Process-wide; it empties itself as the handles detach.
HookRegistry& Registry() {
    // Never freed, so a handle destroyed during static destruction still finds the registry.
    static HookRegistry* const registry = new HookRegistry();
    return *registry;
}

LRESULT Call(const WndProcHandler& handler, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return handler ? handler(hwnd, msg, wParam, lParam) : 1;
}

}  // namespace

WndProcHook::WndProcHook() : m_serial(Registry().nextSerial++) {}

WndProcHook::~WndProcHook() { DetachWndProcHook(*this); }

int AttachWndProcHook(WndProcHook& handle, HWND hwnd, WndProcHandler before, WndProcHandler after) {
    if (!IsWindow(hwnd) || handle.m_hwnd != nullptr) return -1;
    // Only the window's own thread may replace its procedure.
    if (GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId()) return -1;
    HookRegistry& registry = Registry();
    // Saving again for a second handle would store HookedWndProc as the saved procedure, and it
    // would then call itself without end.
    if (registry.saved.count(hwnd) == 0) {
        registry.saved[hwnd] = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&HookedWndProc));
    }
    // Empty handlers are stored too, so this map has one entry per attached handle and detaching
    // can tell the last one by its emptiness.
    registry.before[hwnd][handle.m_serial] = std::move(before);
    registry.after[hwnd][handle.m_serial] = std::move(after);
    handle.m_hwnd = hwnd;
    return 0;
}

void DetachWndProcHook(WndProcHook& handle) {
    HookRegistry& registry = Registry();
    const HWND hwnd = handle.m_hwnd;
    const auto before = registry.before.find(hwnd);
    // An unattached handle holds a null window, which is never a key because attaching requires
    // IsWindow.
    if (before == registry.before.end()) return;
    before->second.erase(handle.m_serial);
    registry.after[hwnd].erase(handle.m_serial);
    if (before->second.empty()) {
        // Fails harmlessly when the window is gone already.
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(registry.saved[hwnd]));
        registry.before.erase(before);
        registry.after.erase(hwnd);
        registry.saved.erase(hwnd);
    }
    handle.m_hwnd = nullptr;
}

LRESULT HookedWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    HookRegistry& registry = Registry();
    const auto found = registry.before.find(hwnd);
    if (found == registry.before.end()) return 0;
    // Copies: a handler may attach or detach handles (its own too) while it runs.
    const WNDPROC saved = registry.saved[hwnd];
    const Handlers before = found->second;
    const Handlers after = registry.after[hwnd];

    LRESULT last = 1;
    for (const auto& [serial, handler] : before) {
        last = Call(handler, hwnd, msg, wParam, lParam);
        if (last == 0) break;
    }
    // Only the last answer counts: 5 then 1 still reaches the saved procedure, while 1 then 5
    // skips it and returns 5.
    const LRESULT result = last == 1 ? CallWindowProcW(saved, hwnd, msg, wParam, lParam) : last;
    // These run even when a before-handler returned 0 and the saved procedure was skipped.
    for (const auto& [serial, handler] : after) {
        if (Call(handler, hwnd, msg, wParam, lParam) == 0) break;
    }
    return result;
}
