#pragma once
// A scrolling view ("scrollview"): its children are laid out in a view of "viewSize" (-1 in a
// dimension: the client's) moved by the view origin. Scroll bars come with painting.

#include "SWindow.h"

namespace SOUI {

class SScrollView : public SWindow {
    SOUI_CLASS_NAME(SScrollView, SWindow, L"scrollview")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    // The view size in pixels at the current scale (-1 dimensions resolved to the client's).
    CSize GetViewSize() const;
    void SetViewSize(const CSize& szView);
    CPoint GetViewOrigin() const { return m_ptOrigin; }
    // Clamped to [0, view - client] in each dimension.
    void SetViewOrigin(const CPoint& pt);

protected:
    void OnRelayout(const CRect& rcWnd) override;

private:
    SLayoutSize m_viewWidth{SLayoutSize::SIZE_WRAP_CONTENT, SLayoutSize::px};
    SLayoutSize m_viewHeight{SLayoutSize::SIZE_WRAP_CONTENT, SLayoutSize::px};
    CPoint m_ptOrigin;
};

}  // namespace SOUI
