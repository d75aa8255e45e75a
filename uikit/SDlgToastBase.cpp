#include "SDlgToastBase.h"

namespace SOUI {

SDlgToastBase::SDlgToastBase(const SStringW& layoutName) : SDlgBaseWnd(layoutName) {}

void SDlgToastBase::Show() {
    if (!IsWindow()) return;
    m_remaining = kCountFrom;
    m_step = kStepPerTick;
    SetTimer(kTickTimerId, kTickMs);
    RebuildContent();
    // The alpha a fade left behind stays with the window: a new show starts opaque again.
    SetAlpha(255);
    ShowWindow(SW_SHOWNOACTIVATE);
    SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

BYTE SDlgToastBase::FadeAlpha(float remaining) {
    return static_cast<BYTE>((1 - (kFadeFrom - remaining) / kFadeFrom) * 255);
}

void SDlgToastBase::OnTick() {
    m_remaining -= m_step;
    if (m_remaining <= 0) {
        ShowWindow(SW_HIDE);
        KillTimer(kTickTimerId);
        m_remaining = kCountFrom;
        return;
    }
    if (m_remaining <= kFadeFrom) SetAlpha(FadeAlpha(m_remaining));
}

void SDlgToastBase::SetAlpha(BYTE alpha) { ::SetLayeredWindowAttributes(m_hWnd, 0, alpha, LWA_ALPHA); }

BOOL SDlgToastBase::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                         DWORD dwMsgMapID) {
    if (dwMsgMapID != 0) return FALSE;
    // The tick goes on to the base map like every other timer.
    if (msg == WM_TIMER && wParam == kTickTimerId) OnTick();
    return SDlgBaseWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
}

}  // namespace SOUI
