#pragma once
// The seam between a host and what shows it: a GTK window on a display, an off-screen recorder
// without one. The host tells it its lifecycle, title, geometry, visibility, window state,
// capture, alpha, cursor, input method state and what needs painting.

#include "CRect.h"
#include "CSize.h"
#include "SString.h"
#include "WinUser.h"

namespace SOUI {

class IHostPresenter {
public:
    virtual ~IHostPresenter() = default;
    virtual void OnHostCreated(HWND hwnd, const CRect& rcWnd) = 0;
    virtual void OnHostShown(BOOL bShow) = 0;
    virtual void OnHostMoved(const CRect& rcWnd) = 0;
    virtual void OnInvalidate(const CRect& rcClient) = 0;
    virtual void OnHostDestroyed() = 0;
    // SIZE_RESTORED, SIZE_MINIMIZED or SIZE_MAXIMIZED; the host's rectangle is already the
    // state's when this comes.
    virtual void OnHostStateChanged(UINT sizeType) = 0;
    // The host's window took (TRUE) or lost the mouse capture: a pointer grab on a display.
    virtual void OnHostCapture(BOOL bCapture) = 0;
    // A layered host's constant alpha (255: opaque).
    virtual void OnHostAlpha(BYTE alpha) = 0;
    // The cursor shown while the pointer is over the host (a handle from LoadCursorW).
    virtual void OnHostCursor(HCURSOR cursor) = 0;
    // The pressed pointer drags the window (SC_MOVE|HTCAPTION), through the window manager's
    // own move where there is one. `ptPress`: the press's screen point ((0, 0): the pointer's).
    virtual void OnHostMoveDrag(const CPoint& ptPress) = 0;
    // The rectangle the window system reported after the last call; false when none came.
    virtual bool TakeNativeRect(CRect* rc) = 0;
    // The focused widget takes text from the input method (TRUE), its caret at `rcCaret`
    // (client pixels), or no widget takes any (FALSE).
    virtual void OnHostIme(BOOL bOn, const CRect& rcCaret) = 0;
    // The window's title (SetWindowTextW or the layout's "title").
    virtual void OnHostTitle(const SStringW& title) = 0;
    // The least size (pixels) the window system may give the window; (0, 0): none.
    virtual void OnHostMinSize(const CSize& /*minSize*/) {}
    // The window should come to the user (raised, focused); presenters without a window
    // system ignore it.
    virtual void OnHostPresent() {}
    // The host's current picture goes to the window system before this returns, ahead of
    // anything the program asks for next (a modal box). Presenters without one ignore it.
    virtual void OnHostPaintNow() {}
    // A popup menu's hold (TRUE) on the pointer and keyboard while the window is shown: every
    // press and key comes to it, presses outside in its client coordinates. Released with
    // FALSE or when the window goes; a hold the window system breaks posts UM_HOST_HOLDLOST.
    virtual void OnHostHoldInput(BOOL bHold) = 0;
    // The oldest composition state the input method reported that the host has not taken:
    // its text (empty: composing ended) and cursor; false when none waits.
    virtual bool TakePreedit(SStringW* text, int* cursor) = 0;
};

}  // namespace SOUI
