#pragma once
// The behaviour of one control part (caption strip, bottom bar, feature page): the part
// window forwards its host's messages here, and the look-ups find the part's widgets.
//
// Not owned by the part. Owners delete a handler through its concrete type or an interface
// that declares the destructor, never through this one. UI thread only.

#include "SWindow.h"

namespace SOUI {

class SButton;
class SCtrlPart;
class SHostWnd;
class SImageButton;

class ISCtrlPartHandler {
public:
    // `owner`: the window whose messages reach the part; `part`: the root of every look-up.
    ISCtrlPartHandler(SHostWnd* owner, SCtrlPart* part) : m_pOwnerWnd(owner), m_pPartWnd(part) {}
    ISCtrlPartHandler(const ISCtrlPartHandler&) = delete;
    ISCtrlPartHandler& operator=(const ISCtrlPartHandler&) = delete;

    // WM_INITDIALOG sent to the part window by its owner.
    virtual void OnInit() = 0;
    // WM_COMMAND: HIWORD(wParam), LOWORD(wParam), lParam.
    virtual void OnCommand(WORD notifyCode, WORD id, LPARAM lParam) = 0;
    // Every message at or above WM_USER.
    virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // WM_COPYDATA; lParam points to a COPYDATASTRUCT. The result is not used.
    virtual void OnCopyData(WPARAM wParam, LPARAM lParam) = 0;
    // WM_TIMER. The default leaves the message unhandled, so every part hears every timer.
    virtual void OnTimer(UINT_PTR timerId);

    SHostWnd* GetOwnerWnd() const { return m_pOwnerWnd; }
    SCtrlPart* GetPartWnd() const { return m_pPartWnd; }

    // Look-ups anywhere below the part window; null on a miss. The class-tested ones log a
    // miss (also when a window of the name fails the class test).
    SWindow* FindChildByName(SStringW name) const;
    SButton* FindButton(SStringW name) const;
    SWindow* FindSWindow(SStringW name) const;
    SImageButton* FindImageButton(SStringW name) const;

protected:
    ~ISCtrlPartHandler() = default;

    SHostWnd* m_pOwnerWnd;
    SCtrlPart* m_pPartWnd;
};

}  // namespace SOUI
