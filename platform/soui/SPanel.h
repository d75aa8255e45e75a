#pragma once
// A window with a vertical and a horizontal scroll bar ("div"): the bars' ranges, pages and
// positions, their look, hit-testing and the scrolling they do by mouse and wheel. What
// scrolls is the subclass's business: it sets the scroll info and reacts in OnScroll.
// Owned by its parent window; UI thread only.
//
// A bar sits at the right (bottom) edge inside the margin and takes "sbWidth" pixels from the
// client rectangle while shown. SetScrollInfo shows a bar when its range (max - min + 1) is
// larger than its page and hides it otherwise; ShowScrollBar overrides that until the next
// SetScrollInfo. A subclass lays its content out again after a bar came or went.
//
// "sbSkin" frames: four states (normal, hover, pushdown, disabled) for each part in the order
// start arrow, end arrow, rail, thumb (frame = part * 4 + state), stretched to the part.

#include "SNamedColor.h"
#include "SWindow.h"

namespace SOUI {

class SPanel : public SWindow {
    SOUI_CLASS_NAME(SPanel, SWindow, L"div")
public:
    // Part codes of a bar are the scroll codes they send; the thumb answers SB_THUMBTRACK.
    static constexpr int kPartNone = -1;
    static constexpr int kSbRepeatMs = 40;
    static constexpr char kSbRepeatTimer = 121;
    // The drawn bars' colours (light theme).
    static constexpr COLORREF kRailColor = RGBA(0xF0, 0xF2, 0xF5, 0xFF);
    static constexpr COLORREF kThumbColor = RGBA(0xC4, 0xCA, 0xD3, 0xFF);
    static constexpr COLORREF kThumbHoverColor = RGBA(0xA8, 0xB0, 0xBB, 0xFF);
    static constexpr COLORREF kThumbPushColor = RGBA(0x8A, 0x93, 0xA0, 0xFF);

    SPanel();
    // "sbSkin", "sbWidth", "scrollSpeed"; others go to the window.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;

    // --- scroll info ---
    // Takes the fields named by si.fMask (SIF_RANGE, SIF_PAGE, SIF_POS, SIF_TRACKPOS); the page is
    // kept within the range and the position within [min, max - page + 1]. Shows or hides the
    // bar by the range. Returns the position.
    int SetScrollInfo(const SCROLLINFO& si, BOOL bVertical);
    SCROLLINFO GetScrollInfo(BOOL bVertical) const;
    // Returns the previous position; the new one is clamped.
    int SetScrollPos(BOOL bVertical, int nNewPos, BOOL bRedraw = TRUE);
    int GetScrollPos(BOOL bVertical) const;
    BOOL SetScrollRange(BOOL bVertical, int nMinPos, int nMaxPos, BOOL bRedraw = TRUE);
    BOOL GetScrollRange(BOOL bVertical, int* lpMinPos, int* lpMaxPos) const;
    // wBar: SB_HORZ, SB_VERT or SB_BOTH; FALSE for anything else.
    BOOL ShowScrollBar(int wBar, BOOL bShow);
    BOOL HasScrollBar(BOOL bVertical) const;

    // --- geometry (pure) ---
    const SStringW& GetSbSkinName() const { return m_sbSkin; }
    int GetSbWidth() const;
    // Pixels one wheel notch scrolls ("scrollSpeed" at the window's scale).
    int GetScrollSpeed() const;
    // The client rectangle without the bars' space.
    CRect GetClientRect() const override;
    // The client rectangle as if no bar were shown.
    CRect GetClientRectWithScrollBars() const;
    // The whole bar, empty while it is hidden.
    CRect GetScrollBarRect(BOOL bVertical) const;
    // SB_LINEUP / SB_LINEDOWN (arrows), SB_PAGEUP / SB_PAGEDOWN (rail before and after the
    // thumb) or SB_THUMBTRACK (thumb); empty for a hidden bar or an unknown part.
    CRect GetScrollBarPartRect(BOOL bVertical, int part) const;
    // The part under `pt` and its bar, kPartNone when `pt` is on no shown bar.
    int HitScrollBar(const CPoint& pt, BOOL* pbVertical) const;

    SWND SwndFromPoint(const CPoint& pt, BOOL bIncludeMsgTransparent = FALSE) const override;

protected:
    // A scroll request: SB_LINEUP/DOWN by the line size, SB_PAGEUP/DOWN by the page, SB_TOP,
    // SB_BOTTOM, SB_THUMBTRACK (while dragging) and SB_THUMBPOSITION (at the release, and for
    // the wheel) to `nPos`. The base moves the position; TRUE when it changed.
    virtual BOOL OnScroll(BOOL bVertical, UINT uCode, int nPos);
    // Pixels of one line (arrows): the scroll speed.
    virtual int GetScrollLineSize(BOOL bVertical) const;

    CRect GetChildrenClipRect() const override { return GetClientRect(); }
    void OnPaintOverChildren(SRenderTarget& rt) override;
    void OnLButtonDown(UINT nFlags, const CPoint& pt) override;
    void OnLButtonUp(UINT nFlags, const CPoint& pt) override;
    void OnMouseMove(UINT nFlags, const CPoint& pt) override;
    void OnMouseLeave() override;
    void OnMouseWheel(UINT nFlags, short zDelta, const CPoint& pt) override;
    void OnCaptureChanged() override;
    void OnTimer(char id) override;

private:
    struct Bar {
        SCROLLINFO si;
        bool shown = false;
    };
    Bar& BarOf(BOOL bVertical) { return m_bars[bVertical ? 1 : 0]; }
    const Bar& BarOf(BOOL bVertical) const { return m_bars[bVertical ? 1 : 0]; }
    // The rail between the arrows, and the thumb on it.
    CRect RailRect(BOOL bVertical) const;
    CRect ThumbRect(BOOL bVertical) const;
    // Scroll position for a thumb whose start edge moved `delta` pixels from the drag start.
    int PosFromThumbDelta(BOOL bVertical, int delta) const;
    // The state look of a part: disabled, pushed while held under the pointer, hover.
    DWORD PartState(BOOL bVertical, int part) const;
    void DrawBar(SRenderTarget& rt, BOOL bVertical) const;
    void DrawPart(SRenderTarget& rt, BOOL bVertical, int part, int skinPart) const;
    void SetHoverPart(BOOL bVertical, int part);
    // Ends a press on a bar: timer, capture, look; a thumb drag ends with SB_THUMBPOSITION.
    void EndBarPress(bool bReleaseCapture);

    Bar m_bars[2];
    SStringW m_sbSkin;
    SLayoutSize m_sbWidth{12.0f, SLayoutSize::dp};
    int m_scrollSpeed = 20;

    BOOL m_hoverVertical = FALSE;
    int m_hoverPart = kPartNone;
    BOOL m_pushVertical = FALSE;
    int m_pushPart = kPartNone;
    CPoint m_ptLast;
    CPoint m_ptDragStart;
    int m_dragStartPos = 0;
};

}  // namespace SOUI
