/*
 * Turns focus into an editing state with a clear start and end. Gaining and losing the focus both
 * lead to SetEditing, which switches the checked bit, the message filter and the accelerator and
 * fires the notice. The key and an outside press only drop the focus and so end on the same path.
 */
#include "SCtrlEditEx.h"

#include "SAttrNames.h"
#include "SEvtEditStateChanged.h"
#include "SHostWnd.h"

namespace SOUI {

SCtrlEditEx::SCtrlEditEx() { m_evtSet.AddEvent(SEvtEditStateChanged::EventID, SEvtEditStateChanged::EventName()); }

SCtrlEditEx::~SCtrlEditEx() {
    RemoveFilter();
    UnregisterAccel();
}

HRESULT SCtrlEditEx::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    if (LowerName(nameIn) != L"accel") return SEdit::SetAttribute(nameIn, value, bLoading);
    SAccelerator accel;
    // A bad text fails before anything changes; an empty value skips parsing and stores a default
    // accelerator in place of the old key.
    if (!value.IsEmpty() && !SAccelerator::Parse(value, &accel)) return E_FAIL;
    // Must precede the assignment, because UnregisterAccel names the key to withdraw by m_accel.
    UnregisterAccel();
    m_accel = accel;
    if (m_bEditing) RegisterAccel();
    return S_OK;
}

SHostWnd* SCtrlEditEx::Host() const { return dynamic_cast<SHostWnd*>(GetContainer()); }

void SCtrlEditEx::RegisterAccel() {
    SHostWnd* host = Host();
    if (!m_accel.IsValid() || host == nullptr) return;
    host->RegisterAccelerator(m_accel, this);
    m_pAccelHost = host;
}

void SCtrlEditEx::UnregisterAccel() {
    if (m_pAccelHost == nullptr) return;
    m_pAccelHost->UnregisterAccelerator(m_accel, this);
    m_pAccelHost = nullptr;
}

void SCtrlEditEx::RemoveFilter() {
    if (m_pFilterLoop == nullptr) return;
    m_pFilterLoop->RemoveMessageFilter(this);
    m_pFilterLoop = nullptr;
}

void SCtrlEditEx::SetEditing(bool editing) {
    // One notice per transition.
    if (editing == m_bEditing) return;
    // Stored before the notice goes out, so a handler asking for the same state again returns at
    // once.
    m_bEditing = editing;
    ModifyState(editing ? WndState_Check : 0, editing ? 0 : WndState_Check, TRUE);
    RemoveFilter();
    if (ISwndContainer* c = GetContainer(); editing && c != nullptr && c->GetMsgLoop() != nullptr) {
        if (c->GetMsgLoop()->AddMessageFilter(this)) m_pFilterLoop = c->GetMsgLoop();
    }
    SEvtEditStateChanged evt(this);
    evt.bEditing = editing;
    FireEvent(evt);
    // A handler of the notice may have changed the key or the state, so any registration is
    // dropped first and m_bEditing is read again instead of the parameter.
    UnregisterAccel();
    if (m_bEditing) RegisterAccel();
}

void SCtrlEditEx::OnSetFocus(SWND wndOld) {
    SEdit::OnSetFocus(wndOld);
    SetEditing(true);
}

void SCtrlEditEx::OnKillFocus(SWND wndFocus) {
    SEdit::OnKillFocus(wndFocus);
    SetEditing(false);
}

bool SCtrlEditEx::OnAcceleratorPressed(const SAccelerator& /*accel*/) {
    if (m_bEditing) KillFocus();
    return true;
}

BOOL SCtrlEditEx::PreTranslateMessage(MSG* pMsg) {
    if (!m_bEditing || pMsg == nullptr || pMsg->message != WM_LBUTTONDOWN) return FALSE;
    const ISwndContainer* c = GetContainer();
    const HWND hostHwnd = c != nullptr ? c->GetHostHwnd() : nullptr;
    if (hostHwnd == nullptr) return FALSE;
    // A press in another window is outside even where that window covers the box.
    const CPoint pt(GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam));
    // The point is in client coordinates of the window that was hit, so it can be compared with
    // the box only when that is the host.
    if (pMsg->hwnd == hostHwnd && GetWindowRect().PtInRect(pt)) return FALSE;
    KillFocus();
    return FALSE;
}

COLORREF SCtrlEditEx::GetCueColorToDraw() const {
    const COLORREF color = SEdit::GetCueColorToDraw();
    if (!IsDisabled(TRUE)) return color;
    // The top byte is the alpha: 255 becomes 255 * 7 / 10 = 178, and the colour bytes stay as they
    // are.
    const auto alpha = static_cast<COLORREF>((color >> 24) * 7 / 10);
    return (color & 0x00FFFFFFu) | alpha << 24;
}

}  // namespace SOUI
