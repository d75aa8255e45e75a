#include "SDropDownWnd.h"

#include "SHostMsgIds.h"
#include "SOpenPopups.h"

namespace SOUI {

namespace {

HWND OwnerHost(ISDropDownOwner* owner) {
    SWindow* w = owner != nullptr ? owner->GetDropDownOwner() : nullptr;
    ISwndContainer* c = w != nullptr ? w->GetContainer() : nullptr;
    return c != nullptr ? c->GetHostHwnd() : nullptr;
}

bool IsButtonPress(UINT msg) {
    return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_LBUTTONDBLCLK ||
           msg == WM_RBUTTONDBLCLK;
}

}  // namespace

SDropDownWnd::SDropDownWnd(ISDropDownOwner* pOwner) : m_pOwner(pOwner) {
    // A popup on the display: no frame, no taskbar entry, no focus of its own.
    SetHostAttribute(L"toolWindow", L"1");
}

SDropDownWnd::~SDropDownWnd() {
    // Here, not in the base destructor, so this class's WM_DESTROY handling still runs.
    if (IsWindow()) DestroyWindow();
}

bool SDropDownWnd::Create(const CRect& rcPopup) {
    const HWND hwnd = SHostWnd::Create(OwnerHost(m_pOwner), WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, rcPopup.left,
                                       rcPopup.top, rcPopup.Width(), rcPopup.Height());
    if (hwnd == nullptr) return false;
    ShowWindow(SW_SHOWNOACTIVATE);
    // It holds the pointer and keyboard, so a press anywhere outside reaches its filter and ends
    // it; focus changes do not (without a window manager they come before the first click).
    if (GetPresenter() != nullptr) GetPresenter()->OnHostHoldInput(TRUE);
    return true;
}

void SDropDownWnd::EndDropDown(UINT code) {
    if (!IsWindow()) return;
    m_uExitCode = code;
    DestroyWindow();
}

SMessageLoop* SDropDownWnd::GetMsgLoop() {
    SWindow* w = m_pOwner != nullptr ? m_pOwner->GetDropDownOwner() : nullptr;
    ISwndContainer* c = w != nullptr ? w->GetContainer() : nullptr;
    return c != nullptr ? c->GetMsgLoop() : SHostWnd::GetMsgLoop();
}

int SDropDownWnd::OnCreate(LPCREATESTRUCTW lpCreate) {
    const int result = SHostWnd::OnCreate(lpCreate);
    if (result != 0) return result;
    m_pFilterLoop = GetMsgLoop();
    if (m_pFilterLoop != nullptr) m_pFilterLoop->AddMessageFilter(this);
    SOpenPopups::Add(this);
    if (m_pOwner != nullptr) m_pOwner->OnCreateDropDown(this);
    return 0;
}

HWND SDropDownWnd::GetPopupOwner() const { return OwnerHost(m_pOwner); }

void SDropDownWnd::OnDestroy() {
    SOpenPopups::Remove(this);
    if (m_pFilterLoop != nullptr) m_pFilterLoop->RemoveMessageFilter(this);
    m_pFilterLoop = nullptr;
    if (m_pOwner != nullptr) m_pOwner->OnDestroyDropDown(this);
    SHostWnd::OnDestroy();
}

bool SDropDownWnd::IsOutsidePress(const MSG& msg) const {
    if (!IsButtonPress(msg.message)) return false;
    if (msg.hwnd != m_hWnd) return true;
    CRect rc;
    CSimpleWnd::GetClientRect(&rc);
    return !rc.PtInRect(CPoint(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)));
}

BOOL SDropDownWnd::PreTranslateMessage(MSG* pMsg) {
    if (pMsg == nullptr || !IsWindow()) return FALSE;
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) {
        EndDropDown(IDCANCEL);
        return TRUE;
    }
    // The press that closes the drop-down does nothing else, or a click on the box would open
    // it again at once.
    if (IsOutsidePress(*pMsg)) {
        EndDropDown(IDCANCEL);
        return TRUE;
    }
    // Another grab took the input: presses outside would no longer be seen.
    if (pMsg->message == UM_HOST_HOLDLOST && pMsg->hwnd == m_hWnd) EndDropDown(IDCANCEL);
    return FALSE;
}

}  // namespace SOUI
