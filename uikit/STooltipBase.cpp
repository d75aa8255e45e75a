/*
 * Runs the life of a tip from tool to timeout. UpdateTip stores the tool and its text, mouse
 * messages passing through Relay then either start the show timer or hide the tip, and the show
 * timer calls the derived class's ShowTip and starts the hide timer. CreateTipWindow has to
 * succeed first, since mouse messages are ignored without a window.
 */
#include "STooltipBase.h"

#include "CtrlNames.h"
#include "HostContentFit.h"

namespace SOUI {

STooltipBase::STooltipBase(const SStringW& layoutName, int showDelayMs)
    : SDlgBaseWnd(layoutName), m_showDelayMs(showDelayMs) {
    // A tooltip window keeps the kit's plain tooltip for itself.
    SetSwapToolTip(false);
}

bool STooltipBase::CreateTipWindow() {
    if (Create(nullptr, kTipStyle, kTipExStyle, 0, 0, 0, 0) == nullptr) return false;
    // Set only after creation succeeded: until then the caller owns the object, afterwards
    // OnFinalMessage deletes it.
    m_bOwnedByWindow = true;
    // Sent by hand so that ProcessWindowMessage looks up the text child.
    SendMessage(WM_INITDIALOG);
    ShowWindow(SW_HIDE);
    return true;
}

void STooltipBase::OnFinalMessage(HWND /*hWnd*/) {
    if (m_bOwnedByWindow) delete this;
}

// --- tool and mouse relay ---

void STooltipBase::UpdateTip(const TIPID& id, const CRect& rc, const SStringW& text, int /*scale*/) {
    m_id = id;
    m_rcTool = rc;
    m_text = text;
    OnToolUpdated();
    // A tip already on screen takes the new text and place at once, without the timer.
    if (IsWindowVisible()) ShowTip();
}

void STooltipBase::ClearTip() {
    m_id = TIPID();
    if (IsWindow()) ShowWindow(SW_HIDE);
    m_rcTool.SetRectEmpty();
    m_text.Empty();
}

BOOL STooltipBase::PreTranslateMessage(MSG* pMsg) {
    if (pMsg != nullptr && IsWindow()) Relay(*pMsg);
    // The message is only observed, so it goes on to its window.
    return FALSE;
}

void STooltipBase::RelayEvent(const MSG* pMsg) {
    if (pMsg != nullptr && IsWindow()) Relay(*pMsg);
}

void STooltipBase::Relay(const MSG& msg) {
    // The range holds moves and the left, right and middle button messages; the wheel lies outside
    // it.
    if (msg.message < WM_MOUSEMOVE || msg.message > WM_MBUTTONUP) return;
    if (msg.message == WM_LBUTTONDBLCLK || msg.message == WM_RBUTTONDBLCLK) return;
    if (msg.message != WM_MOUSEMOVE) {
        HideAndForgetTool();
        return;
    }
    const CPoint pt(GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam));
    // A rectangle of no height stands for "anywhere": the text alone decides.
    if (!m_rcTool.IsRectNull() && m_rcTool.Height() != 0 && !m_rcTool.PtInRect(pt)) {
        HideAndForgetTool();
        return;
    }
    if (IsWindowVisible() || m_text.IsEmpty()) return;
    // Setting a timer with the same id restarts it, so every move before the tip shows begins the
    // delay again.
    SetTimer(kShowTimerId, static_cast<UINT>(m_showDelayMs));
    MoveToWaitingPosition(msg);
}

void STooltipBase::HideAndForgetTool() {
    ShowWindow(SW_HIDE);
    m_rcTool.SetRectEmpty();
    // With the text empty, Relay starts no new timer until UpdateTip brings another one.
    m_text.Empty();
    KillTimer(kHideTimerId);
}

// --- showing ---

void STooltipBase::OnShowTimer() {
    // Window timers repeat, so this one is stopped to fire once per start.
    KillTimer(kShowTimerId);
    ShowTip();
    SetTimer(kHideTimerId, static_cast<UINT>(m_hideDelayMs));
}

void STooltipBase::ApplyTextAndFit() {
    // The text must be set before fitting, which measures the content.
    if (m_txtTip != nullptr) m_txtTip->SetWindowText(m_text);
    FitHostToContent(*this);
}

void STooltipBase::ShowTopmostAt(const CRect& rc) {
    SetWindowPos(HWND_TOPMOST, rc.left, rc.top, rc.Width(), rc.Height(),
                 SWP_NOOWNERZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

BOOL STooltipBase::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                        DWORD dwMsgMapID) {
    if (dwMsgMapID != 0) return FALSE;
    if (msg == WM_INITDIALOG) m_txtTip = FindChildByName(CtrlName(CN_txt_tip));
    if (msg == WM_TIMER && (wParam == kShowTimerId || wParam == kHideTimerId)) {
        if (wParam == kShowTimerId) {
            OnShowTimer();
        } else {
            HideAndForgetTool();
        }
        lResult = 0;
        return TRUE;
    }
    return SDlgBaseWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
}

}  // namespace SOUI
