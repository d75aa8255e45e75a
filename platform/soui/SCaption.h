#pragma once
// The caption strip ("caption"): a press and drag on it moves the host window.

#include "SWindow.h"

namespace SOUI {

class SCaption : public SWindow {
    SOUI_CLASS_NAME(SCaption, SWindow, L"caption")
public:
    bool IsDragging() const { return m_bDragging; }

protected:
    void OnLButtonDown(UINT nFlags, const CPoint& pt) override;
    void OnLButtonUp(UINT nFlags, const CPoint& pt) override;
    void OnMouseMove(UINT nFlags, const CPoint& pt) override;

private:
    bool m_bDragging = false;
    CPoint m_ptDragStart;
};

}  // namespace SOUI
