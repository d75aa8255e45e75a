#include "SScrollView.h"

#include <algorithm>

#include "SAttrNames.h"

namespace SOUI {

HRESULT SScrollView::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    if (LowerName(name) != L"viewsize") return SPanel::SetAttribute(name, value, bLoading);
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
    OnRelayout(m_rcWindow);
    Invalidate();
}

void SScrollView::SetViewOrigin(const CPoint& pt) {
    SetScrollPos(FALSE, pt.x);
    SetScrollPos(TRUE, pt.y);
    LayoutView();
    Invalidate();
}

void SScrollView::UpdateScrollBars() {
    const CRect full = GetClientRectWithScrollBars();
    const int sbw = GetSbWidth();
    const bool wide = m_viewWidth.isSpecified();
    const bool tall = m_viewHeight.isSpecified();
    const int viewW = wide ? m_viewWidth.toPixelSize(m_nScale) : 0;
    const int viewH = tall ? m_viewHeight.toPixelSize(m_nScale) : 0;
    // One bar may take the room that makes the other one necessary.
    bool needV = tall && viewH > full.Height();
    const bool needH = wide && viewW > full.Width() - (needV ? sbw : 0);
    if (needH && !needV) needV = tall && viewH > full.Height() - sbw;
    const int clientW = std::max(0, full.Width() - (needV ? sbw : 0));
    const int clientH = std::max(0, full.Height() - (needH ? sbw : 0));
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMax = (wide ? viewW : clientW) - 1;
    si.nPage = static_cast<UINT>(clientW);
    SetScrollInfo(si, FALSE);
    si.nMax = (tall ? viewH : clientH) - 1;
    si.nPage = static_cast<UINT>(clientH);
    SetScrollInfo(si, TRUE);
}

void SScrollView::LayoutView() {
    const CRect client = GetClientRect();
    const CSize view = GetViewSize();
    const CPoint origin = GetViewOrigin();
    const CRect rcView(client.left - origin.x, client.top - origin.y, client.left - origin.x + view.cx,
                       client.top - origin.y + view.cy);
    m_layout.LayoutChildren(this, rcView);
}

void SScrollView::OnRelayout(const CRect& /*rcWnd*/) {
    UpdateScrollBars();
    LayoutView();
}

BOOL SScrollView::OnScroll(BOOL bVertical, UINT uCode, int nPos) {
    if (!SPanel::OnScroll(bVertical, uCode, nPos)) return FALSE;
    LayoutView();
    Invalidate();
    return TRUE;
}

}  // namespace SOUI
