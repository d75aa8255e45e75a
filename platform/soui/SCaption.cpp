#include "SCaption.h"

namespace SOUI {

HWND SCaption::HostHwnd() const {
    const ISwndContainer* c = GetContainer();
    return c != nullptr ? c->GetHostHwnd() : nullptr;
}

void SCaption::OnLButtonDown(UINT nFlags, const CPoint& pt) {
    SWindow::OnLButtonDown(nFlags, pt);
    // A maximised window stays where it is until it is restored.
    m_bDragging = ::IsZoomed(HostHwnd()) == FALSE;
    m_ptDragStart = pt;
}

void SCaption::OnMouseMove(UINT nFlags, const CPoint& pt) {
    if (!m_bDragging) {
        SWindow::OnMouseMove(nFlags, pt);
        return;
    }
    // The window moves with the pointer, so the pointer keeps its client position.
    const HWND host = HostHwnd();
    RECT rc{};
    if (!::GetWindowRect(host, &rc)) return;
    ::SetWindowPos(host, nullptr, rc.left + pt.x - m_ptDragStart.x, rc.top + pt.y - m_ptDragStart.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SCaption::OnLButtonUp(UINT nFlags, const CPoint& pt) {
    m_bDragging = false;
    SWindow::OnLButtonUp(nFlags, pt);
}

void SCaption::OnLButtonDblClk(UINT /*nFlags*/, const CPoint& /*pt*/) {
    m_bDragging = false;
    const HWND host = HostHwnd();
    if ((::GetWindowLongPtrW(host, GWL_STYLE) & WS_MAXIMIZEBOX) == 0) return;
    // Through the host's map, as a caption's double click is on Windows.
    ::SendMessageW(host, WM_SYSCOMMAND, ::IsZoomed(host) ? SC_RESTORE : SC_MAXIMIZE, 0);
}

}  // namespace SOUI
