#pragma once
// The single-line input box of the settings panels ("edit2"): an edit that is in its editing
// state while it has the focus. Editing shows as the checked state bit (for an active frame
// skin) and starts and ends with "on_richedit_edit_end", so a dialog can check or apply the
// value when the user leaves the box. A left press anywhere outside the box (in any window of
// the message loop that runs while it edits) and the box's "accel" key end editing by taking
// the focus away. While disabled, the hint is drawn at 70 % of its alpha.
// Owned by its parent window; UI thread only.

#include "IAcceleratorTarget.h"
#include "SAccelerator.h"
#include "SEdit.h"
#include "SMessageLoop.h"

namespace SOUI {

class SHostWnd;

class SCtrlEditEx : public SEdit, public IAcceleratorTarget, public IMessageFilter {
    SOUI_CLASS_NAME(SCtrlEditEx, SEdit, L"edit2")
public:
    SCtrlEditEx();
    ~SCtrlEditEx() override;
    SCtrlEditEx(const SCtrlEditEx&) = delete;
    SCtrlEditEx& operator=(const SCtrlEditEx&) = delete;

    // "accel" (a key such as "ctrl+e"); the rest is the edit's.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;

    bool IsEditing() const { return m_bEditing; }
    SAccelerator GetAccel() const { return m_accel; }
    void SetEditing(bool editing);

    bool OnAcceleratorPressed(const SAccelerator& accel) override;
    // Looks at left presses only and never eats a message.
    BOOL PreTranslateMessage(MSG* pMsg) override;

protected:
    void OnSetFocus(SWND wndOld) override;
    void OnKillFocus(SWND wndFocus) override;
    COLORREF GetCueColorToDraw() const override;

private:
    SHostWnd* Host() const;
    void RegisterAccel();
    void UnregisterAccel();
    void RemoveFilter();

    bool m_bEditing = false;
    SAccelerator m_accel;
    // Where the filter and the accelerator went, so they leave the same loop and host even
    // when a dialog's loop ended or the box moved in between.
    SMessageLoop* m_pFilterLoop = nullptr;
    SHostWnd* m_pAccelHost = nullptr;
};

}  // namespace SOUI
