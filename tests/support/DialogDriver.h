#pragma once
// Drives a modal dialog of the kit without a display: runs it with a hook that acts inside its
// modal run, and posts the mouse and key input a user would give, dispatched through the
// dialog's own loop filters as its modal run would. Header only; UI thread.

#include <cwctype>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

#include "MessagePump.h"
#include "SHostDialog.h"
#include "WinUser.h"

namespace testing_support {

// Runs `dlg` over `owner`; `inside` acts in its modal run and may end it with a code.
template <class Dlg>
INT_PTR RunDialog(Dlg& dlg, HWND owner, const std::function<std::optional<INT_PTR>(Dlg&)>& inside) {
    SOUI::SHostDialog::SetModalHook([&](SOUI::SHostDialog*, const SOUI::SStringW&) {
        dlg.UpdateLayout();
        return inside(dlg);
    });
    LoopWatchdog watchdog;
    const INT_PTR end = dlg.DoModal(owner);
    SOUI::SHostDialog::SetModalHook(nullptr);
    return end;
}

template <class Dlg>
void PumpDialog(Dlg& d) {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (!d.GetMsgLoop()->PreTranslateMessage(&msg)) DispatchMessageW(&msg);
    }
}

// A press and release at the centre of the named widget.
template <class Dlg>
void ClickChild(Dlg& d, const wchar_t* name) {
    const SOUI::CPoint pt = d.FindChildByName(name)->GetWindowRect().CenterPoint();
    PostMessageW(d.GetHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    PostMessageW(d.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    PostMessageW(d.GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    PumpDialog(d);
}

// Each character as a key press followed by its character, as the input layer posts them.
template <class Dlg>
void TypeText(Dlg& d, const std::wstring& text) {
    for (wchar_t c : text) {
        PostMessageW(d.GetHwnd(), WM_KEYDOWN, static_cast<WPARAM>(std::towupper(c)), 1);
        PostMessageW(d.GetHwnd(), WM_CHAR, c, 1);
    }
    PumpDialog(d);
}

// The keys pressed in order, then released in order.
template <class Dlg>
void PressKeys(Dlg& d, std::initializer_list<UINT> down, std::initializer_list<UINT> up = {}) {
    for (UINT vk : down) PostMessageW(d.GetHwnd(), WM_KEYDOWN, vk, 1);
    for (UINT vk : up) PostMessageW(d.GetHwnd(), WM_KEYUP, vk, 1);
    PumpDialog(d);
}

}  // namespace testing_support
