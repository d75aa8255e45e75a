#include "SScrollView.h"

#include <algorithm>

#include "SAttrNames.h"

namespace SOUI {

HRESULT SScrollView::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    if (LowerName(name) != L"viewsize") return SWindow::SetAttribute(name, value, bLoading);
    const int comma = value.Find(L',');
    SLayoutSize w, h;
    if (comma < 0 || !w.Parse(value.Left(comma)) || !h.Parse(value.Mid(comma + 1))) return E_FAIL;
    if (w.isMatchParent() || h.isMatchParent()) return E_FAIL;
    m_viewWidth = w;
    m_viewHeight = h;
    if (!bLoading) RequestRelayout();
    return S_OK;
}

CSize SScrollView::GetViewSize() const {
    const CRect client = GetClientRect();
    return CSize(m_viewWidth.isSpecified() ? m_viewWidth.toPixelSize(m_nScale) : client.Width(),
                 m_viewHeight.isSpecified() ? m_viewHeight.toPixelSize(m_nScale) : client.Height());
}

void SScrollView::SetViewSize(const CSize& szView) {
    m_viewWidth = SLayoutSize(static_cast<float>(szView.cx), SLayoutSize::px);
    m_viewHeight = SLayoutSize(static_cast<float>(szView.cy), SLayoutSize::px);
    SetViewOrigin(m_ptOrigin);
}

void SScrollView::SetViewOrigin(const CPoint& pt) {
    const CSize view = GetViewSize();
    const CRect client = GetClientRect();
    m_ptOrigin.x = std::clamp<int>(pt.x, 0, std::max(0, view.cx - client.Width()));
    m_ptOrigin.y = std::clamp<int>(pt.y, 0, std::max(0, view.cy - client.Height()));
    OnRelayout(m_rcWindow);
    Invalidate();
}

void SScrollView::OnRelayout(const CRect& /*rcWnd*/) {
    const CRect client = GetClientRect();
    const CSize view = GetViewSize();
    m_ptOrigin.x = std::clamp<int>(m_ptOrigin.x, 0, std::max(0, view.cx - client.Width()));
    m_ptOrigin.y = std::clamp<int>(m_ptOrigin.y, 0, std::max(0, view.cy - client.Height()));
    const CRect rcView(client.left - m_ptOrigin.x, client.top - m_ptOrigin.y, client.left - m_ptOrigin.x + view.cx,
                       client.top - m_ptOrigin.y + view.cy);
    m_layout.LayoutChildren(this, rcView);
}

}  // namespace SOUI
