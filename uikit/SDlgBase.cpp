#include "SDlgBase.h"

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
    m_bInModalLoop = true;
    const INT_PTR code = SHostDialog::DoModal(hOwner);
    m_bInModalLoop = false;
    return code;
}

void SDlgBase::EndDialog(INT_PTR nResult) { SHostDialog::EndDialog(nResult); }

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
    if (RunSharedBaseSteps(*this, m_parts, msg, wParam, lParam, lResult)) return TRUE;
    if (SHostDialog::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID)) return TRUE;
    OnDpiMessage(msg, wParam, lParam);
    return FALSE;
}

}  // namespace SOUI
