#pragma once
// A scrolling view ("scrollview"): its children are laid out in a view of "viewSize" (-1 in a
// dimension: the client's) moved by the view origin, which is the scroll bars' positions. A
// bar shows when the view is larger than the client in its direction.

#include "SPanel.h"

namespace SOUI {

class SScrollView : public SPanel {
    SOUI_CLASS_NAME(SScrollView, SPanel, L"scrollview")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    // The view size in pixels at the current scale (-1 dimensions resolved to the client's).
    CSize GetViewSize() const;
    void SetViewSize(const CSize& szView);
    CPoint GetViewOrigin() const { return CPoint(GetScrollPos(FALSE), GetScrollPos(TRUE)); }
    // Clamped to [0, view - client] in each dimension.
    void SetViewOrigin(const CPoint& pt);

protected:
    void OnRelayout(const CRect& rcWnd) override;
    BOOL OnScroll(BOOL bVertical, UINT uCode, int nPos) override;

private:
    // Which bars the view needs beside the client, with their ranges and pages.
    void UpdateScrollBars();
    // The children in the view at the current origin.
    void LayoutView();

    SLayoutSize m_viewWidth{SLayoutSize::SIZE_WRAP_CONTENT, SLayoutSize::px};
    SLayoutSize m_viewHeight{SLayoutSize::SIZE_WRAP_CONTENT, SLayoutSize::px};
};

}  // namespace SOUI
