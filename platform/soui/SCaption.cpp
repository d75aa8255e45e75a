#include "SCaption.h"

namespace SOUI {

void SCaption::OnLButtonDown(UINT nFlags, const CPoint& pt) {
    SWindow::OnLButtonDown(nFlags, pt);
    m_bDragging = true;
    m_ptDragStart = pt;
}

void SCaption::OnMouseMove(UINT nFlags, const CPoint& pt) {
    if (!m_bDragging) {
        SWindow::OnMouseMove(nFlags, pt);
        return;
    }
    const ISwndContainer* c = GetContainer();
    if (c == nullptr) return;
    // The window moves with the pointer, so the pointer keeps its client position.
    const HWND host = c->GetHostHwnd();
    RECT rc{};
    if (!::GetWindowRect(host, &rc)) return;
    ::SetWindowPos(host, nullptr, rc.left + pt.x - m_ptDragStart.x, rc.top + pt.y - m_ptDragStart.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SCaption::OnLButtonUp(UINT nFlags, const CPoint& pt) {
    m_bDragging = false;
    SWindow::OnLButtonUp(nFlags, pt);
}

}  // namespace SOUI
