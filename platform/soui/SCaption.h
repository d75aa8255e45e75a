#pragma once
// The caption strip ("caption"): a press and drag on it moves the host window; a double click
// maximises the host, or restores it when maximised, if the host can be maximised
// (WS_MAXIMIZEBOX, which "resizable" hosts have).

#include "SWindow.h"

namespace SOUI {

class SCaption : public SWindow {
    SOUI_CLASS_NAME(SCaption, SWindow, L"caption")
public:
    bool IsDragging() const { return m_bDragging; }

protected:
    void OnLButtonDown(UINT nFlags, const CPoint& pt) override;
    void OnLButtonUp(UINT nFlags, const CPoint& pt) override;
    void OnLButtonDblClk(UINT nFlags, const CPoint& pt) override;
    void OnMouseMove(UINT nFlags, const CPoint& pt) override;

private:
    HWND HostHwnd() const;

    bool m_bDragging = false;
    CPoint m_ptDragStart;
};

}  // namespace SOUI
