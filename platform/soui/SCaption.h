#pragma once
// The caption strip ("caption"): a press and drag on it moves the host window; a double click
// maximises the host, or restores it when maximised, if the host can be maximised
// (WS_MAXIMIZEBOX, which "resizable" hosts have).
//
// The move is the window system's own (SC_MOVE|HTCAPTION from the press's screen point): a
// compositor moves windows only that way, and a window manager keeps its frame with them. It
// begins once the pointer has gone a few pixels with the button held, so that a click or a
// double click never starts one.

#include "SWindow.h"

namespace SOUI {

class SCaption : public SWindow {
    SOUI_CLASS_NAME(SCaption, SWindow, L"caption")
public:
    // True between a press that may become a move and the move's start (or the release).
    bool IsDragging() const { return m_bDragging; }
    // How far (pixels, either way) the pointer goes with the button held before the move begins.
    static constexpr int kDragThreshold = 4;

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
