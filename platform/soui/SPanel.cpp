/*
 * Runs a panel's two scroll bars: it keeps their ranges and positions, works out where each part
 * lies, turns presses, drags, held buttons and the wheel into scroll codes, and paints the bars
 * over the children. Geometry flows from the bar rectangle to the rail to the thumb, and
 * hit-testing, painting and dragging all read it, so they agree. Input ends in the virtual
 * OnScroll, whose base moves the position. A press on a bar runs from OnLButtonDown to
 * EndBarPress, and m_pushPart tells whether one is in progress. Index 0 of m_bars is the
 * horizontal bar, 1 the vertical one.
 */
#include "SPanel.h"

#include <algorithm>
#include <cstdint>

#include "SAttrNames.h"
#include "SRenderTarget.h"
#include "SSkinObjBase.h"

namespace SOUI {

namespace {

// Skin parts, in frame order.
constexpr int kSkinArrowStart = 0;
constexpr int kSkinArrowEnd = 1;
constexpr int kSkinRail = 2;
constexpr int kSkinThumb = 3;
// Frames per part: the hovered thumb is frame 3 * 4 + 1 = 13.
constexpr int kSkinStates = 4;

// The drawn light look.
constexpr COLORREF kArrowHoverColor = RGBA(0xE1, 0xE5, 0xEA, 0xFF);
constexpr COLORREF kArrowPushColor = RGBA(0xCD, 0xD3, 0xDA, 0xFF);
constexpr COLORREF kGlyphColor = RGBA(0x8A, 0x93, 0xA0, 0xFF);
constexpr COLORREF kGlyphDisabledColor = RGBA(0xC8, 0xCC, 0xD2, 0xFF);
constexpr COLORREF kThumbDisabledColor = RGBA(0xE1, 0xE5, 0xEA, 0xFF);

// Start and end of `rc` along a bar's axis.
int Lo(const CRect& rc, BOOL bVertical) { return bVertical ? rc.top : rc.left; }
int Hi(const CRect& rc, BOOL bVertical) { return bVertical ? rc.bottom : rc.right; }

// `rc` with its extent along the axis set to [lo, hi).
CRect Span(const CRect& rc, BOOL bVertical, int lo, int hi) {
    CRect r = rc;
    if (bVertical) {
        r.top = lo;
        // An end before the start gives an empty span at lo instead of an inverted rectangle.
        r.bottom = std::max(lo, hi);
    } else {
        r.left = lo;
        r.right = std::max(lo, hi);
    }
    return r;
}

// The largest position: the last page ends at max.
int MaxPos(const SCROLLINFO& si) {
    // With min 0, max 99 and page 20 the last position is 99 - 19 = 80. A page of 0 counts like a
    // page of 1 and gives 99. The sum is done in 64 bits because max minus page can leave the int
    // range.
    const int64_t last = static_cast<int64_t>(si.nMax) - (si.nPage > 0 ? static_cast<int64_t>(si.nPage) - 1 : 0);
    return static_cast<int>(std::max<int64_t>(si.nMin, last));
}

// Takes 64 bits so that callers can add a step to a position before clamping. The clamp needs its
// lower limit not above the upper one, which MaxPos ensures by never going below nMin.
int ClampPos(const SCROLLINFO& si, int64_t pos) {
    return static_cast<int>(std::clamp<int64_t>(pos, si.nMin, MaxPos(si)));
}

// Both ends count, so 0 to 99 is 100 positions; the full int range would not fit an int.
int64_t RangeOf(const SCROLLINFO& si) { return static_cast<int64_t>(si.nMax) - si.nMin + 1; }

}  // namespace

SPanel::SPanel() = default;

HRESULT SPanel::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    const SStringW name = LowerName(nameIn);
    if (name == L"sbskin") {
        m_sbSkin = value;
        Invalidate();
        return S_OK;
    }
    if (name == L"sbwidth") {
        SLayoutSize width;
        // Parsed into a local first, so a bad value leaves the current width as it was.
        if (!width.Parse(value) || !width.isSpecified()) return E_FAIL;
        m_sbWidth = width;
        if (!bLoading) RequestRelayout();
        return S_OK;
    }
    if (name == L"scrollspeed") {
        int speed = 0;
        // Zero is accepted: the wheel then leaves the position alone, while the arrows still move
        // by the one pixel GetScrollLineSize guarantees.
        if (!ParseInt(value, &speed) || speed < 0) return E_FAIL;
        m_scrollSpeed = speed;
        return S_OK;
    }
    return SWindow::SetAttribute(nameIn, value, bLoading);
}

// --- scroll info ---

int SPanel::SetScrollInfo(const SCROLLINFO& si, BOOL bVertical) {
    Bar& bar = BarOf(bVertical);
    SCROLLINFO& s = bar.si;
    if ((si.fMask & SIF_RANGE) != 0) {
        s.nMin = si.nMin;
        // A reversed range collapses to the single position nMin.
        s.nMax = std::max(si.nMin, si.nMax);
    }
    if ((si.fMask & SIF_PAGE) != 0) s.nPage = si.nPage;
    // Done even when the mask names only the range, since a page stored earlier may exceed the new
    // range.
    s.nPage = static_cast<UINT>(std::min<int64_t>(s.nPage, RangeOf(s)));
    if ((si.fMask & SIF_POS) != 0) s.nPos = si.nPos;
    if ((si.fMask & SIF_TRACKPOS) != 0) s.nTrackPos = si.nTrackPos;
    // Clamped after range and page are stored, as the limits come from them. With page 20, cutting
    // max from 99 to 49 pulls a position of 80 back to 49 - 19 = 30.
    s.nPos = ClampPos(s, s.nPos);
    s.nTrackPos = ClampPos(s, s.nTrackPos);
    // A range of 100 shows the bar with page 99 and hides it with page 100. Page 0 counts as 1, so
    // a single position needs no bar.
    const bool shown = RangeOf(s) > std::max<int64_t>(s.nPage, 1);
    if (shown != bar.shown) {
        Invalidate();  // the client rectangle changes with the bar
        bar.shown = shown;
    }
    InvalidateRect(GetScrollBarRect(bVertical));
    return s.nPos;
}

SCROLLINFO SPanel::GetScrollInfo(BOOL bVertical) const {
    SCROLLINFO si = BarOf(bVertical).si;
    // SetScrollInfo does not maintain the stored mask, so the copy is marked here as having every
    // field filled.
    si.fMask = SIF_ALL;
    return si;
}

// Moves the position without going through OnScroll, so an override there is not told, and
// nTrackPos keeps its value.
int SPanel::SetScrollPos(BOOL bVertical, int nNewPos, BOOL bRedraw) {
    SCROLLINFO& s = BarOf(bVertical).si;
    const int old = s.nPos;
    s.nPos = ClampPos(s, nNewPos);
    if (bRedraw && s.nPos != old) InvalidateRect(GetScrollBarRect(bVertical));
    return old;
}

int SPanel::GetScrollPos(BOOL bVertical) const { return BarOf(bVertical).si.nPos; }

// Goes through SetScrollInfo, so the page and position are fitted to the new range and the bar may
// appear or vanish. That call repaints in any case, which leaves the redraw flag without effect.
BOOL SPanel::SetScrollRange(BOOL bVertical, int nMinPos, int nMaxPos, BOOL /*bRedraw*/) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE;
    si.nMin = nMinPos;
    si.nMax = nMaxPos;
    SetScrollInfo(si, bVertical);
    return TRUE;
}

BOOL SPanel::GetScrollRange(BOOL bVertical, int* lpMinPos, int* lpMaxPos) const {
    const SCROLLINFO& s = BarOf(bVertical).si;
    // Either pointer may be null when the caller wants only one end.
    if (lpMinPos != nullptr) *lpMinPos = s.nMin;
    if (lpMaxPos != nullptr) *lpMaxPos = s.nMax;
    return TRUE;
}

// Changes only the visibility; range, page and position stay as they are.
BOOL SPanel::ShowScrollBar(int wBar, BOOL bShow) {
    if (wBar != SB_HORZ && wBar != SB_VERT && wBar != SB_BOTH) return FALSE;
    const bool show = bShow != FALSE;
    for (const int which : {SB_HORZ, SB_VERT}) {
        if (wBar != SB_BOTH && wBar != which) continue;
        Bar& bar = m_bars[which == SB_VERT ? 1 : 0];
        if (bar.shown == show) continue;
        Invalidate();
        bar.shown = show;
    }
    return TRUE;
}

BOOL SPanel::HasScrollBar(BOOL bVertical) const { return BarOf(bVertical).shown ? TRUE : FALSE; }

// --- geometry ---

int SPanel::GetSbWidth() const { return std::max(0, m_sbWidth.toPixelSize(m_nScale)); }

int SPanel::GetScrollSpeed() const { return SLayoutSize::DpToPx(static_cast<float>(m_scrollSpeed), m_nScale); }

CRect SPanel::GetClientRectWithScrollBars() const { return SWindow::GetClientRect(); }

CRect SPanel::GetClientRect() const {
    CRect rc = SWindow::GetClientRect();
    const int sbw = GetSbWidth();
    // Each edge stops at the opposite one, so a window smaller than its bars gets an empty client
    // area, not an inverted one. A 200 by 100 area with two 12 pixel bars leaves 188 by 88.
    if (m_bars[1].shown) rc.right = std::max(rc.left, rc.right - sbw);
    if (m_bars[0].shown) rc.bottom = std::max(rc.top, rc.bottom - sbw);
    return rc;
}

CRect SPanel::GetScrollBarRect(BOOL bVertical) const {
    if (!BarOf(bVertical).shown) return CRect();
    CRect outer = m_rcWindow;
    outer.DeflateRect(GetMarginPx());
    const int sbw = GetSbWidth();
    CRect rc;
    if (bVertical) {
        // With both bars shown each stops one bar width short of the shared corner, so they do not
        // overlap there.
        rc = CRect(outer.right - sbw, outer.top, outer.right, outer.bottom - (m_bars[0].shown ? sbw : 0));
    } else {
        rc = CRect(outer.left, outer.bottom - sbw, outer.right - (m_bars[1].shown ? sbw : 0), outer.bottom);
    }
    // In a window thinner than the bar, the bar loses its outer part instead of reaching over the
    // margin.
    rc.left = std::max(rc.left, outer.left);
    rc.top = std::max(rc.top, outer.top);
    if (rc.right < rc.left || rc.bottom < rc.top) return CRect();
    return rc;
}

CRect SPanel::RailRect(BOOL bVertical) const {
    const CRect bar = GetScrollBarRect(bVertical);
    // Arrows are square until the bar is too short for two of them, then each takes half: a bar 20
    // long and 12 wide gets arrows of 10 and an empty rail.
    const int arrow = std::min(GetSbWidth(), (Hi(bar, bVertical) - Lo(bar, bVertical)) / 2);
    return Span(bar, bVertical, Lo(bar, bVertical) + arrow, Hi(bar, bVertical) - arrow);
}

CRect SPanel::ThumbRect(BOOL bVertical) const {
    const CRect rail = RailRect(bVertical);
    const SCROLLINFO& s = BarOf(bVertical).si;
    const int railLen = Hi(rail, bVertical) - Lo(rail, bVertical);
    const int64_t range = RangeOf(s);
    if (railLen <= 0 || range <= 0) return CRect();
    const int minLen = std::min(GetSbWidth(), railLen);
    // The thumb's share of the rail is the page's share of the range, but at least the bar width
    // so it can be grabbed. On a rail of 176 with range 100, page 20 gives 35, while page 2 gives
    // 3 and is raised to 12.
    const int len = std::clamp(static_cast<int>(railLen * static_cast<int64_t>(s.nPage) / range), minLen, railLen);
    const int64_t maxOffset = MaxPos(s) - s.nMin;
    const int travel = railLen - len;
    // Scaled by the free travel, not the rail length, so that the last position puts the thumb's
    // end on the rail's end. With travel 141 and 80 steps, position 40 lies at offset 70.
    const int off = maxOffset > 0 ? static_cast<int>(travel * (static_cast<int64_t>(s.nPos) - s.nMin) / maxOffset) : 0;
    return Span(rail, bVertical, Lo(rail, bVertical) + off, Lo(rail, bVertical) + off + len);
}

CRect SPanel::GetScrollBarPartRect(BOOL bVertical, int part) const {
    const CRect bar = GetScrollBarRect(bVertical);
    if (bar.IsRectEmpty()) return CRect();
    const CRect rail = RailRect(bVertical);
    const CRect thumb = ThumbRect(bVertical);
    switch (part) {
    case SB_LINEUP:
        // The arrows are whatever the rail leaves of the bar, so they follow RailRect when it
        // shortens them.
        return Span(bar, bVertical, Lo(bar, bVertical), Lo(rail, bVertical));
    case SB_LINEDOWN:
        return Span(bar, bVertical, Hi(rail, bVertical), Hi(bar, bVertical));
    case SB_PAGEUP:
        return Span(rail, bVertical, Lo(rail, bVertical), Lo(thumb, bVertical));
    case SB_PAGEDOWN:
        return Span(rail, bVertical, Hi(thumb, bVertical), Hi(rail, bVertical));
    case SB_THUMBTRACK:
        return thumb;
    default:
        return CRect();
    }
}

int SPanel::HitScrollBar(const CPoint& pt, BOOL* pbVertical) const {
    for (const BOOL vertical : {TRUE, FALSE}) {
        if (!GetScrollBarRect(vertical).PtInRect(pt)) continue;
        // Written only once a bar is hit; callers set their variable beforehand because a miss
        // leaves it untouched.
        if (pbVertical != nullptr) *pbVertical = vertical;
        constexpr UINT kParts[] = {SB_THUMBTRACK, SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN};
        for (const UINT part : kParts) {
            if (GetScrollBarPartRect(vertical, static_cast<int>(part)).PtInRect(pt)) return static_cast<int>(part);
        }
        return kPartNone;
    }
    return kPartNone;
}

// The inverse of ThumbRect. It counts from the position at the drag start, not the current one, so
// rounding does not build up over many small moves.
int SPanel::PosFromThumbDelta(BOOL bVertical, int delta) const {
    const CRect rail = RailRect(bVertical);
    const CRect thumb = ThumbRect(bVertical);
    const SCROLLINFO& s = BarOf(bVertical).si;
    const int travel = (Hi(rail, bVertical) - Lo(rail, bVertical)) - (Hi(thumb, bVertical) - Lo(thumb, bVertical));
    const int64_t maxOffset = MaxPos(s) - s.nMin;
    // A thumb that fills the rail has nowhere to go, and this also keeps the divisions below from
    // dividing by zero.
    if (travel <= 0 || maxOffset <= 0) return s.nMin;
    // The thumb's offset at the drag start, moved and kept on the rail.
    const int64_t startOff = travel * (static_cast<int64_t>(m_dragStartPos) - s.nMin) / maxOffset;
    const int64_t off = std::clamp<int64_t>(startOff + delta, 0, travel);
    // Half the travel is added to round to the nearest position. With travel 141 and 80 steps,
    // offset 70 gives (5600 + 70) / 141 = 40; plain division would give 39, and pressing the thumb
    // without moving it would scroll.
    return ClampPos(s, s.nMin + (off * maxOffset + travel / 2) / travel);
}

SWND SPanel::SwndFromPoint(const CPoint& pt, BOOL bIncludeMsgTransparent) const {
    if (!IsVisible() || !m_rcWindow.PtInRect(pt)) return 0;
    // Children never reach over the bars or the padding, even when scrolled there.
    if (GetClientRect().PtInRect(pt)) return SWindow::SwndFromPoint(pt, bIncludeMsgTransparent);
    // A panel that lets messages through still answers for its bars, or they could not be clicked.
    if (IsMsgTransparent() && !bIncludeMsgTransparent && HitScrollBar(pt, nullptr) == kPartNone) return 0;
    return m_swnd;
}

// --- scrolling ---

int SPanel::GetScrollLineSize(BOOL /*bVertical*/) const { return std::max(1, GetScrollSpeed()); }

// Steps are added in 64 bits and clamped once at the end, so a step near the limits of int stops
// at the last position instead of wrapping.
BOOL SPanel::OnScroll(BOOL bVertical, UINT uCode, int nPos) {
    SCROLLINFO& s = BarOf(bVertical).si;
    // A page of 0 still moves by one.
    const int64_t page = std::max<int64_t>(1, s.nPage);
    int64_t target = s.nPos;
    switch (uCode) {
    case SB_LINEUP:
        target -= GetScrollLineSize(bVertical);
        break;
    case SB_LINEDOWN:
        target += GetScrollLineSize(bVertical);
        break;
    case SB_PAGEUP:
        target -= page;
        break;
    case SB_PAGEDOWN:
        target += page;
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        target = nPos;
        break;
    case SB_TOP:
        target = s.nMin;
        break;
    case SB_BOTTOM:
        // Beyond the last page on purpose; the clamp below turns 99 into 80 for a page of 20.
        target = s.nMax;
        break;
    default:
        return FALSE;
    }
    const int pos = ClampPos(s, target);
    // Stored before the early return, because EndBarPress sends the track position as the final
    // one.
    if (uCode == SB_THUMBTRACK) s.nTrackPos = pos;
    if (pos == s.nPos) return FALSE;
    s.nPos = pos;
    InvalidateRect(GetScrollBarRect(bVertical));
    return TRUE;
}

// --- input ---

void SPanel::SetHoverPart(BOOL bVertical, int part) {
    // Without a part the axis means nothing, so it is compared only for a real part.
    if (part == m_hoverPart && (part == kPartNone || bVertical == m_hoverVertical)) return;
    // The bar being left is repainted before the fields change and the one entered after, as the
    // pointer may go straight from one bar to the other.
    if (m_hoverPart != kPartNone) InvalidateRect(GetScrollBarRect(m_hoverVertical));
    m_hoverPart = part;
    m_hoverVertical = bVertical;
    if (part != kPartNone) InvalidateRect(GetScrollBarRect(bVertical));
}

void SPanel::OnLButtonDown(UINT nFlags, const CPoint& pt) {
    BOOL vertical = FALSE;
    const int part = HitScrollBar(pt, &vertical);
    if (part == kPartNone) {
        SWindow::OnLButtonDown(nFlags, pt);
        return;
    }
    // Keeps moves and the release coming here when the pointer leaves the bar. It precedes setting
    // m_pushPart, so a capture change raised inside the call finds no new press to end.
    SetCapture();
    m_pushVertical = vertical;
    m_pushPart = part;
    m_ptLast = pt;
    InvalidateRect(GetScrollBarRect(vertical));
    if (part == SB_THUMBTRACK) {
        m_ptDragStart = pt;
        m_dragStartPos = GetScrollPos(vertical);
        // A press released without a move then ends at the position it started from, not at an old
        // track position.
        BarOf(vertical).si.nTrackPos = m_dragStartPos;
        return;
    }
    // The first step happens at once; OnTimer repeats it while the button is held. The position
    // argument is ignored for these codes.
    OnScroll(vertical, static_cast<UINT>(part), 0);
    SetTimer(kSbRepeatTimer, kSbRepeatMs);
}

void SPanel::OnMouseMove(UINT nFlags, const CPoint& pt) {
    if (m_pushPart == SB_THUMBTRACK) {
        const int delta = m_pushVertical ? pt.y - m_ptDragStart.y : pt.x - m_ptDragStart.x;
        const int pos = PosFromThumbDelta(m_pushVertical, delta);
        SCROLLINFO& s = BarOf(m_pushVertical).si;
        // Several pixels can map to one position; only a change is sent on.
        if (pos == s.nTrackPos) return;
        s.nTrackPos = pos;
        OnScroll(m_pushVertical, SB_THUMBTRACK, pos);
        return;
    }
    if (m_pushPart != kPartNone) {
        // The pushed look follows the pointer on and off the held part.
        m_ptLast = pt;
        InvalidateRect(GetScrollBarRect(m_pushVertical));
        return;
    }
    BOOL vertical = FALSE;
    const int part = HitScrollBar(pt, &vertical);
    SetHoverPart(vertical, part);
    if (part == kPartNone) SWindow::OnMouseMove(nFlags, pt);
}

void SPanel::OnLButtonUp(UINT nFlags, const CPoint& pt) {
    if (m_pushPart == kPartNone) {
        SWindow::OnLButtonUp(nFlags, pt);
        return;
    }
    m_ptLast = pt;
    EndBarPress(true);
    BOOL vertical = FALSE;
    const int part = HitScrollBar(pt, &vertical);
    // Moves during the press do not update the hover part, so it is looked up again where the
    // pointer ended.
    SetHoverPart(vertical, part);
}

void SPanel::EndBarPress(bool bReleaseCapture) {
    const BOOL vertical = m_pushVertical;
    const int part = m_pushPart;
    m_pushPart = kPartNone;  // first: releasing the capture calls back into OnCaptureChanged
    KillTimer(kSbRepeatTimer);
    // OnCaptureChanged passes false, since the capture is already gone by then.
    if (bReleaseCapture) ReleaseCapture();
    // Sent even when the position stays the same, so that an override learns the drag is over.
    if (part == SB_THUMBTRACK) OnScroll(vertical, SB_THUMBPOSITION, BarOf(vertical).si.nTrackPos);
    InvalidateRect(GetScrollBarRect(vertical));
}

void SPanel::OnCaptureChanged() {
    // Losing the capture in mid-press ends it like a release, and a drag keeps the position it
    // reached. After an ordinary release m_pushPart is already cleared, so the press does not end
    // twice.
    if (m_pushPart != kPartNone) EndBarPress(false);
    SWindow::OnCaptureChanged();
}

void SPanel::OnMouseLeave() {
    SetHoverPart(FALSE, kPartNone);
    SWindow::OnMouseLeave();
}

void SPanel::OnTimer(char id) {
    if (id != kSbRepeatTimer) {
        SWindow::OnTimer(id);
        return;
    }
    // A tick without a held arrow or rail part has nothing to repeat, so the timer stops itself.
    if (m_pushPart == kPartNone || m_pushPart == SB_THUMBTRACK) {
        KillTimer(kSbRepeatTimer);
        return;
    }
    // Only while the pointer stays on the held part: paging stops once the thumb reaches it.
    BOOL vertical = FALSE;
    // The timer keeps running here, so scrolling resumes when the pointer returns to the part.
    if (HitScrollBar(m_ptLast, &vertical) != m_pushPart || vertical != m_pushVertical) return;
    OnScroll(m_pushVertical, static_cast<UINT>(m_pushPart), 0);
}

void SPanel::OnMouseWheel(UINT nFlags, short zDelta, const CPoint& pt) {
    if (!m_bars[0].shown && !m_bars[1].shown) {
        SWindow::OnMouseWheel(nFlags, zDelta, pt);
        return;
    }
    // The vertical bar takes the wheel when both are shown.
    const BOOL vertical = m_bars[1].shown ? TRUE : FALSE;
    // Turning the wheel forward is positive and scrolls towards the start. At 20 pixels a notch,
    // 120 gives -20 and -60 gives 10; multiplying before dividing keeps such part notches.
    const int64_t delta = -static_cast<int64_t>(zDelta) * GetScrollSpeed() / WHEEL_DELTA;
    // Clamped while still 64 bits wide, since OnScroll takes an int.
    OnScroll(vertical, SB_THUMBPOSITION, ClampPos(BarOf(vertical).si, GetScrollPos(vertical) + delta));
}

// --- painting ---

DWORD SPanel::PartState(BOOL bVertical, int part) const {
    if (IsDisabled(TRUE)) return WndState_Disable;
    if (m_pushPart == part && m_pushVertical == bVertical) {
        BOOL vertical = FALSE;
        // A dragged thumb looks pushed wherever the pointer goes, as the drag goes on; an arrow
        // does so only while the pointer is on it.
        if (part == SB_THUMBTRACK || (HitScrollBar(m_ptLast, &vertical) == part && vertical == bVertical)) {
            return WndState_PushDown;
        }
        return WndState_Normal;
    }
    if (m_hoverPart == part && m_hoverVertical == bVertical) return WndState_Hover;
    return WndState_Normal;
}

void SPanel::DrawPart(SRenderTarget& rt, BOOL bVertical, int part, int skinPart) const {
    // The rail is painted under the whole bar, arrows included, so DrawBar has to draw it before
    // the other parts.
    const CRect rc = skinPart == kSkinRail ? GetScrollBarRect(bVertical) : GetScrollBarPartRect(bVertical, part);
    if (rc.IsRectEmpty()) return;
    // The rail comes with kPartNone, which in PartState would match an idle m_pushPart or
    // m_hoverPart, so its state is worked out here.
    const DWORD state = skinPart == kSkinRail ? (IsDisabled(TRUE) ? WndState_Disable : 0) : PartState(bVertical, part);
    const SSkinObjBase* skin = FindSkin(m_sbSkin);
    if (skin != nullptr) {
        // A pushed end arrow is frame 1 * 4 + 2 = 6.
        const int stateIndex = (state & WndState_Disable) != 0 ? 3 : (state & WndState_PushDown) != 0 ? 2 : state != 0 ? 1 : 0;
        skin->DrawByIndex(rt, rc, skinPart * kSkinStates + stateIndex);
        return;
    }
    const bool disabled = (state & WndState_Disable) != 0;
    if (skinPart == kSkinRail) {
        rt.FillRect(rc, kRailColor);
        return;
    }
    if (skinPart == kSkinThumb) {
        CRect thumb = rc;
        // Only the drawing is narrowed, to 6 pixels on a 12 pixel bar; hit-testing keeps the full
        // width.
        const int inset = std::max(1, GetSbWidth() / 4);
        if (bVertical) {
            thumb.DeflateRect(inset, 0, inset, 0);
        } else {
            thumb.DeflateRect(0, inset, 0, inset);
        }
        const COLORREF color = disabled                                ? kThumbDisabledColor
                               : (state & WndState_PushDown) != 0       ? kThumbPushColor
                               : (state & WndState_Hover) != 0          ? kThumbHoverColor
                                                                        : kThumbColor;
        rt.FillRoundRect(thumb, std::min(thumb.Width(), thumb.Height()) / 2, color);
        return;
    }
    if ((state & WndState_PushDown) != 0) rt.FillRect(rc, kArrowPushColor);
    if ((state & WndState_Hover) != 0) rt.FillRect(rc, kArrowHoverColor);
    // A chevron pointing away from the rail.
    const CPoint c((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    const int h = std::max(2, std::min(rc.Width(), rc.Height()) / 5);
    // Flips the tip: for a vertical end arrow centred on (6, 6) with h = 2 the lines run (4, 5),
    // (6, 7), (8, 5), pointing down.
    const int dir = skinPart == kSkinArrowStart ? -1 : 1;
    const COLORREF glyph = disabled ? kGlyphDisabledColor : kGlyphColor;
    const int pen = std::max(1, m_nScale / 100);
    if (bVertical) {
        rt.DrawLine(CPoint(c.x - h, c.y - dir * h / 2), CPoint(c.x, c.y + dir * h / 2), glyph, pen);
        rt.DrawLine(CPoint(c.x, c.y + dir * h / 2), CPoint(c.x + h, c.y - dir * h / 2), glyph, pen);
    } else {
        rt.DrawLine(CPoint(c.x - dir * h / 2, c.y - h), CPoint(c.x + dir * h / 2, c.y), glyph, pen);
        rt.DrawLine(CPoint(c.x + dir * h / 2, c.y), CPoint(c.x - dir * h / 2, c.y + h), glyph, pen);
    }
}

void SPanel::DrawBar(SRenderTarget& rt, BOOL bVertical) const {
    if (!BarOf(bVertical).shown) return;
    DrawPart(rt, bVertical, kPartNone, kSkinRail);
    DrawPart(rt, bVertical, SB_LINEUP, kSkinArrowStart);
    DrawPart(rt, bVertical, SB_LINEDOWN, kSkinArrowEnd);
    DrawPart(rt, bVertical, SB_THUMBTRACK, kSkinThumb);
}

void SPanel::OnPaintOverChildren(SRenderTarget& rt) {
    DrawBar(rt, TRUE);
    DrawBar(rt, FALSE);
    if (!m_bars[0].shown || !m_bars[1].shown) return;
    const CRect v = GetScrollBarRect(TRUE);
    const CRect h = GetScrollBarRect(FALSE);
    // The corner square that neither bar covers; without this fill, children scrolled beneath
    // could show there.
    rt.FillRect(CRect(h.right, v.bottom, v.right, h.bottom), kRailColor);
}

}  // namespace SOUI
