/*
 * Places a tooltip in two stages: while the show delay runs, the hidden window waits unsized below
 * the pointer; on showing, it is fitted to its text there and pushed back inside the nearest
 * monitor.
 */
#include "STooltipCmn.h"

#include "Screen.h"

namespace SOUI {

STooltipCmn::STooltipCmn() : STooltipBase(L"LAYOUTGLOBAL:dlg_tooltip", kShowDelayMs) {}

void STooltipCmn::MoveToWaitingPosition(const MSG& msg) {
    POINT pt{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    ::ClientToScreen(msg.hwnd, &pt);
    SetWindowPos(nullptr, pt.x, pt.y + kBelowCursorPx, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void STooltipCmn::ShowTip() {
    if (GetTipText().IsEmpty()) return;
    // Fitting comes first, because the rectangle read below must already have the text's size.
    ApplyTextAndFit();
    CRect rc;
    GetWindowRect(&rc);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(MonitorFromRect(&rc, MONITOR_DEFAULTTONEAREST), &info)) {
        // A box ending at 1950 on a monitor ending at 1920 moves 30 pixels left and keeps its
        // size.
        if (rc.right > info.rcMonitor.right) rc.OffsetRect(info.rcMonitor.right - rc.right, 0);
        if (rc.bottom > info.rcMonitor.bottom) rc.OffsetRect(0, info.rcMonitor.bottom - rc.bottom);
    }
    ShowTopmostAt(rc);
}

BOOL STooltipCmn::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                       DWORD dwMsgMapID) {
    if (dwMsgMapID != 0) return FALSE;
    // Window searches know the default tooltip window by this title.
    if (msg == WM_CREATE) ::SetWindowTextW(hWnd, L"template_stooltipcmn");
    return STooltipBase::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
}

}  // namespace SOUI
