/*
 * Places a tip window over its tool. OnToolUpdated finds the host window when the tool changes,
 * and ShowTip later needs it to turn the tool's client rectangle into screen coordinates.
 */
#include "STooltip.h"

namespace SOUI {

STooltip::STooltip() : STooltipBase(L"LAYOUT:dlg_tooltip", kShowDelayMs) {}

void STooltip::OnToolUpdated() {
    SStringW text = GetTipText();
    text.Replace(L"\\n", L"\n");
    SetTipText(text);
    const SWindow* control = SWindow::GetWindowFromSwnd(GetTipId().swnd);
    const ISwndContainer* container = control != nullptr ? control->GetContainer() : nullptr;
    m_hHost = container != nullptr ? container->GetHostHwnd() : nullptr;
}

void STooltip::PlaceAboveTool(HWND host) {
    const CRect& tool = GetToolRect();
    POINT topLeft{tool.left, tool.top};
    POINT bottomRight{tool.right, tool.bottom};
    ::ClientToScreen(host, &topLeft);
    ::ClientToScreen(host, &bottomRight);
    CRect tip;
    GetWindowRect(&tip);
    // A tool spanning 100 to 140 and a tip spanning 0 to 60 give 120 - 30 = 90, so the tip moves
    // to 90 to 150.
    const int dx = (topLeft.x + bottomRight.x) / 2 - (tip.left + tip.right) / 2;
    const int dy = topLeft.y - tip.bottom - kGapAboveToolPx;
    SetWindowPos(nullptr, tip.left + dx, tip.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void STooltip::MoveToWaitingPosition(const MSG& msg) { PlaceAboveTool(msg.hwnd); }

void STooltip::ShowTip() {
    if (GetTipText().IsEmpty()) return;
    // Fitting comes first because the placement is computed from the window's current size.
    ApplyTextAndFit();
    PlaceAboveTool(m_hHost);
    CRect rc;
    GetWindowRect(&rc);
    ShowTopmostAt(rc);
}

}  // namespace SOUI
