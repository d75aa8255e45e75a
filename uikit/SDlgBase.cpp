#include "SDlgBase.h"

#include <algorithm>

#include "CDlgModalStack.h"
#include "DwmApi.h"
#include "OwnerMask.h"
#include "ThemeStyles.h"
#include "TooltipManagerSwap.h"
#include "WindowBaseSteps.h"

namespace SOUI {

SDlgBase::SDlgBase(const SStringW& layoutName) : SHostDialog(layoutName) {}

SDlgBase::~SDlgBase() {
    // Destroyed while this map still answers WM_DESTROY, so the tooltip manager leaves its loop.
    if (IsWindow()) DestroyWindow();
    ReleaseWindowThemeStyles(m_stylePool);
}

SMessageLoop* SDlgBase::GetMsgLoop() {
    if (m_bInModalLoop) return SHostDialog::GetMsgLoop();
    return SHostWnd::GetMsgLoop();
}

BOOL SDlgBase::InitFromXml(pugi::xml_node xmlNode) {
    InitWindowThemeStyles(xmlNode, m_stylePool);
    return SHostDialog::InitFromXml(xmlNode);
}

INT_PTR SDlgBase::DoModal(HWND hOwner) {
    // Running already: a second entry on the stack would end the running one when popped.
    if (IsWindow()) return 0;
    CDlgModalStack& stack = CDlgModalStack::Instance();
    stack.Push(this);
    const bool ownerHadFocus = hOwner != nullptr && ::GetFocus() == hOwner;
    const HWND hParent = OpenMask(hOwner) ? m_mask->GetHwnd() : hOwner;

    m_bInModalLoop = true;
    const INT_PTR code = SHostDialog::DoModal(hParent);
    m_bInModalLoop = false;
    // A dialog whose window could not be made never ended: it must not stay on the stack and keep
    // the registered windows disabled.
    stack.Pop(this);

    if (m_mask != nullptr) CloseMask(ownerHadFocus);
    return code;
}

bool SDlgBase::OpenMask(HWND hOwner) {
    if (hOwner == nullptr || hOwner == GetDesktopWindow() || !::IsWindowVisible(hOwner)) return false;
    m_mask = CreateOwnerMask(hOwner);
    if (m_mask == nullptr) return false;  // the dialog still runs, owned by the owner itself
    m_hMaskOwner = hOwner;
    const BOOL noTransitions = TRUE;
    DwmSetWindowAttribute(m_mask->GetHwnd(), DWMWA_TRANSITIONS_FORCEDISABLED, &noTransitions, sizeof(noTransitions));
    m_mask->ShowWindow(SW_SHOWNOACTIVATE);
    ::EnableWindow(hOwner, FALSE);
    m_mask->EnableWindow(FALSE);
    return true;
}

void SDlgBase::CloseMask(bool ownerHadFocus) {
    const HWND hOwner = m_hMaskOwner;
    if (m_mask->IsWindow()) {
        m_mask->ShowWindow(SW_HIDE);
        m_mask->DestroyWindow();
    }
    m_mask.reset();
    m_hMaskOwner = nullptr;
    ::SetForegroundWindow(hOwner);
    // A registered window stays disabled while another dialog is still open.
    const CDlgModalStack& stack = CDlgModalStack::Instance();
    if (!stack.IsRegistered(hOwner) || stack.IsEmpty()) ::EnableWindow(hOwner, TRUE);
    if (ownerHadFocus) ::SetFocus(hOwner);
}

INT_PTR SDlgBase::DoModal() {
    const CDlgModalStack& stack = CDlgModalStack::Instance();
    HWND hOwner = stack.GetTopOwner();
    if (hOwner == GetDesktopWindow()) {
        const std::vector<HWND>& windows = stack.GetWindows();
        // A dead one could own nothing: the dialog would not even be made.
        const auto living =
            std::find_if(windows.rbegin(), windows.rend(), [](HWND w) { return ::IsWindow(w) != FALSE; });
        if (living != windows.rend()) hOwner = *living;
    }
    return DoModal(hOwner);
}

void SDlgBase::EndDialog(INT_PTR nResult) {
    if (m_mask != nullptr) KillTimer(kMaskFollowTimerId);
    CDlgModalStack::Instance().Pop(this);
    SHostDialog::EndDialog(nResult);
}

int SDlgBase::Recall() {
    EndDialog(100);
    return 100;
}

BOOL SDlgBase::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD dwMsgMapID) {
    if (dwMsgMapID != 0) return FALSE;
    if (msg == WM_CREATE) {
        lResult = OnCreate(reinterpret_cast<LPCREATESTRUCTW>(lParam));
        InstallTooltipManager(*this);
        return TRUE;
    }
    if (msg == WM_DESTROY) RemoveTooltipManager(*this);
    // Without an owner mask the mask-follow tick fans out like any other timer.
    if (msg == WM_INITDIALOG) SetTimer(kMaskFollowTimerId, kMaskFollowMs);
    if (msg == WM_TIMER && wParam == kMaskFollowTimerId && m_mask != nullptr) {
        FollowOwner(*m_mask, m_hMaskOwner);
        lResult = 0;
        return TRUE;
    }
    if (RunSharedBaseSteps(*this, m_parts, msg, wParam, lParam, lResult)) return TRUE;
    if (SHostDialog::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID)) return TRUE;
    OnDpiMessage(msg, wParam, lParam);
    return FALSE;
}

}  // namespace SOUI
