#include "SCaption.h"

#include <cstdlib>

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
    if (!m_bDragging || (nFlags & MK_LBUTTON) == 0) {
        m_bDragging = false;
        SWindow::OnMouseMove(nFlags, pt);
        return;
    }
    if (std::abs(pt.x - m_ptDragStart.x) < kDragThreshold && std::abs(pt.y - m_ptDragStart.y) < kDragThreshold) {
        return;
    }
    m_bDragging = false;
    // The window system takes the pointer until the release, which never comes here.
    ReleaseCapture();
    ModifyState(0, WndState_PushDown);
    const HWND host = HostHwnd();
    POINT press{m_ptDragStart.x, m_ptDragStart.y};
    if (!::ClientToScreen(host, &press)) return;
    ::SendMessageW(host, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, MAKELPARAM(press.x, press.y));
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
