#pragma once
// A popup host for a drop-down: a borderless tool window without a layout of its own, placed at
// a screen rectangle and shown without taking the activation. While it lives it holds the
// pointer and keyboard, filters the owner's message loop and closes itself on Esc, on a button
// press anywhere outside it, when its hold is broken and with every open popup (SOpenPopups);
// focus changes the window system reports leave it open.
// Made and owned by its owner widget (the window may die first; the object then stays until the
// owner lets it go). UI thread only.

#include "IOpenPopup.h"
#include "ISDropDownOwner.h"
#include "SHostWnd.h"

namespace SOUI {

class SDropDownWnd : public SHostWnd, public IMessageFilter, private IOpenPopup {
public:
    explicit SDropDownWnd(ISDropDownOwner* pOwner);
    ~SDropDownWnd() override;

    // Creates the window at `rcPopup` (screen pixels), owned by the owner widget's host, and
    // shows it. False when it cannot be created.
    bool Create(const CRect& rcPopup);
    // Destroys the window (the owner empties it first); `code` tells how it ended.
    void EndDropDown(UINT code = IDCANCEL);
    UINT GetExitCode() const { return m_uExitCode; }
    ISDropDownOwner* GetDropDownOwner() const { return m_pOwner; }

    // The owner's loop, so the filter sees the input of the loop that runs (a modal dialog's too).
    SMessageLoop* GetMsgLoop() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    int OnCreate(LPCREATESTRUCTW lpCreate) override;
    void OnDestroy() override;

private:
    bool IsOutsidePress(const MSG& msg) const;
    HWND GetPopupOwner() const override;
    void CancelPopup() override { EndDropDown(IDCANCEL); }

    ISDropDownOwner* m_pOwner;
    SMessageLoop* m_pFilterLoop = nullptr;
    UINT m_uExitCode = IDCANCEL;
};

}  // namespace SOUI
