/*
 * Lays the children out in a view that can be larger than the client and moves that view by the
 * scroll positions. ViewSizeFor resolves the view for a given client, UpdateScrollBars uses it to
 * settle which bars are needed, and LayoutView places the children at the origin read back from
 * the bars. Whatever changes the size or the origin ends in LayoutView, because the children move
 * only when they are laid out again.
 */
#include "SScrollView.h"

#include <algorithm>

#include "SAttrNames.h"

namespace SOUI {

HRESULT SScrollView::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    if (LowerName(name) != L"viewsize") return SPanel::SetAttribute(name, value, bLoading);
    const int comma = value.Find(L',');
    SLayoutSize w, h;
    // Both halves are parsed into locals first, so a bad value such as "100" without a comma
    // leaves the old size untouched.
    if (comma < 0 || !w.Parse(value.Left(comma)) || !h.Parse(value.Mid(comma + 1))) return E_FAIL;
    m_viewWidth = w;
    m_viewHeight = h;
    if (!bLoading) RequestRelayout();
    return S_OK;
}

CSize SScrollView::ViewSizeFor(const CSize& client) const {
    // The children's extent when laid out `width` pixels wide (wrapping texts wrap to it).
    const auto content = [this](int width) { return m_layout.MeasureChildren(this, width, -1); };
    int width = client.cx;
    if (m_viewWidth.isSpecified()) {
        width = m_viewWidth.toPixelSize(m_nScale);
    } else if (m_viewWidth.isWrapContent()) {
        width = std::max<int>(client.cx, content(client.cx).cx);
    }
    // A dimension neither specified nor wrapping keeps the client's extent.
    int height = client.cy;
    if (m_viewHeight.isSpecified()) {
        height = m_viewHeight.toPixelSize(m_nScale);
    } else if (m_viewHeight.isWrapContent()) {
        // Measured at the resolved width, not the client's, since wrapped text gets its height
        // from the width it is given.
        height = std::max<int>(client.cy, content(width).cy);
    }
    return CSize(width, height);
}

CSize SScrollView::GetViewSize() const { return ViewSizeFor(GetClientRect().Size()); }

void SScrollView::SetViewSize(const CSize& szView) {
    m_viewWidth = SLayoutSize(static_cast<float>(szView.cx), SLayoutSize::px);
    m_viewHeight = SLayoutSize(static_cast<float>(szView.cy), SLayoutSize::px);
    // The rectangle is ignored; this runs the bars and the layout in their required order.
    OnRelayout(m_rcWindow);
    Invalidate();
}

void SScrollView::SetViewOrigin(const CPoint& pt) {
    // Both positions come before LayoutView, which reads the origin from them.
    SetScrollPos(FALSE, pt.x);
    SetScrollPos(TRUE, pt.y);
    LayoutView();
    Invalidate();
}

void SScrollView::UpdateScrollBars() {
    const CRect full = GetClientRectWithScrollBars();
    const int sbw = GetSbWidth();
    // A bar narrows the client, which may call for the other bar (or a taller wrapped
    // column): settled after at most two changes.
    bool needV = false;
    bool needH = false;
    CSize client;
    CSize view;
    // Flags are only turned on, so the passes cannot alternate. With a full area of 200x100, bars
    // of 10 and a fixed view of 195x150, pass one finds the vertical bar needed, pass two (client
    // 190x100) the horizontal one too, and pass three (190x90) confirms both.
    for (int pass = 0; pass < 3; ++pass) {
        client = CSize(std::max(0, full.Width() - (needV ? sbw : 0)), std::max(0, full.Height() - (needH ? sbw : 0)));
        view = ViewSizeFor(client);
        const bool v = view.cy > client.cy;
        const bool h = view.cx > client.cx;
        if (v == needV && h == needH) break;
        needV = needV || v;
        needH = needH || h;
    }
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    // The maximum is the last pixel, inclusive: a view of 195 beside a client of 190 gives 194 and
    // a page of 190, leaving positions 0 to 5.
    si.nMax = view.cx - 1;
    si.nPage = static_cast<UINT>(client.cx);
    SetScrollInfo(si, FALSE);
    si.nMax = view.cy - 1;
    si.nPage = static_cast<UINT>(client.cy);
    SetScrollInfo(si, TRUE);
}

void SScrollView::LayoutView() {
    const CRect client = GetClientRect();
    const CSize view = GetViewSize();
    const CPoint origin = GetViewOrigin();
    // Scrolling shifts the view against the client: client left 10, origin 30 and view width 500
    // span -20 to 480.
    const CRect rcView(client.left - origin.x, client.top - origin.y, client.left - origin.x + view.cx,
                       client.top - origin.y + view.cy);
    m_layout.LayoutChildren(this, rcView);
}

void SScrollView::OnRelayout(const CRect& /*rcWnd*/) {
    // Comes first, as LayoutView depends on the client and the positions the bars leave.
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
