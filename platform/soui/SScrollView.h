#pragma once
// A scrolling view ("scrollview"): its children are laid out in a view of "viewSize" moved by
// the view origin, which is the scroll bars' positions. A dimension of the view is fixed, -2
// (the client's) or -1 (the children's extent, at least the client's; "-2,-1" is a column as
// wide as the client that grows downwards). A bar shows when the view is larger than the
// client in its direction.

#include "SPanel.h"

namespace SOUI {

class SScrollView : public SPanel {
    SOUI_CLASS_NAME(SScrollView, SPanel, L"scrollview")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    // The view size in pixels at the current scale, -1 and -2 dimensions resolved.
    CSize GetViewSize() const;
    void SetViewSize(const CSize& szView);
    CPoint GetViewOrigin() const { return CPoint(GetScrollPos(FALSE), GetScrollPos(TRUE)); }
    // Clamped to [0, view - client] in each dimension.
    void SetViewOrigin(const CPoint& pt);

protected:
    void OnRelayout(const CRect& rcWnd) override;
    BOOL OnScroll(BOOL bVertical, UINT uCode, int nPos) override;

private:
    // The view beside a client of `client` pixels.
    CSize ViewSizeFor(const CSize& client) const;
    // Which bars the view needs beside the client, with their ranges and pages.
    void UpdateScrollBars();
    // The children in the view at the current origin.
    void LayoutView();

    SLayoutSize m_viewWidth{SLayoutSize::SIZE_WRAP_CONTENT, SLayoutSize::px};
    SLayoutSize m_viewHeight{SLayoutSize::SIZE_WRAP_CONTENT, SLayoutSize::px};
};

}  // namespace SOUI
