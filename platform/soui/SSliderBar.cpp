/*
 * Turns the value into thumb, rail and fill rectangles, and pointer positions back into values,
 * with one set of along/across helpers serving both orientations. The rectangles are computed
 * afresh from the client rect and the range on each call, so painting and hit testing agree. A
 * press starts a drag, moves turn the pointer into a thumb centre and then a value, and button-up
 * or loss of capture ends it with a release event. m_bDragging links these handlers.
 */
#include "SSliderBar.h"

#include <algorithm>
#include <cstdint>

#include "SAttrNames.h"
#include "SButton.h"
#include "SRenderTarget.h"
#include "SSkinObjBase.h"

namespace SOUI {

namespace {

constexpr float kThumbDp = 16.0f;
constexpr float kRailDp = 4.0f;
constexpr COLORREF kRailDisabledColor = RGBA(0xEE, 0xF0, 0xF3, 0xFF);
constexpr COLORREF kWhite = RGBA(0xFF, 0xFF, 0xFF, 0xFF);

// Lengths and rectangles along the slider and across it.
struct Axis {
    bool vertical;
    int Lo(const CRect& rc) const { return vertical ? rc.top : rc.left; }
    int Hi(const CRect& rc) const { return vertical ? rc.bottom : rc.right; }
    int Len(const CRect& rc) const { return Hi(rc) - Lo(rc); }
    int Len(const CSize& sz) const { return vertical ? sz.cy : sz.cx; }
    int CrossLo(const CRect& rc) const { return vertical ? rc.left : rc.top; }
    int CrossLen(const CRect& rc) const { return vertical ? rc.Width() : rc.Height(); }
    int CrossLen(const CSize& sz) const { return vertical ? sz.cx : sz.cy; }
    // [lo, hi) along, [crossLo, crossLo + cross) across.
    CRect Make(int lo, int hi, int crossLo, int cross) const {
        // Raising hi to lo yields an empty rectangle instead of an inverted one when the client is
        // too short.
        hi = std::max(lo, hi);
        return vertical ? CRect(crossLo, lo, crossLo + cross, hi) : CRect(lo, crossLo, hi, crossLo + cross);
    }
};

}  // namespace

SSliderBar::SSliderBar() { m_evtSet.AddEvent(EventSliderPos::EventID, EventSliderPos::EventName()); }

HRESULT SSliderBar::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    // The lowered name is for matching here; the base class gets the name as it was written.
    const SStringW name = LowerName(nameIn);
    if (name == L"thumbskin") {
        m_strThumbSkin = value;
        Invalidate();
        return S_OK;
    }
    if (name == L"thumbinrail") {
        m_bThumbInRail = ParseBool(value);
        Invalidate();
        return S_OK;
    }
    return SProgress::SetAttribute(nameIn, value, bLoading);
}

// --- geometry ---

CSize SSliderBar::GetThumbSize() const {
    if (const SSkinObjBase* skin = FindSkin(m_strThumbSkin)) {
        const CSize size = skin->GetSkinSize();
        // A skin that reports no usable size falls through to the computed square, so the thumb
        // can still be hit and placed.
        if (size.cx > 0 && size.cy > 0) return size;
    }
    const Axis ax{m_bVertical};
    // At scale 100, a horizontal slider 10 pixels high gets a 10 pixel thumb instead of 16.
    const int d = std::max(0, std::min(SLayoutSize::DpToPx(kThumbDp, m_nScale), ax.CrossLen(GetClientRect())));
    return CSize(d, d);
}

CRect SSliderBar::GetThumbRect() const {
    const Axis ax{m_bVertical};
    const CRect rc = GetClientRect();
    const CSize size = GetThumbSize();
    const int travel = std::max(0, ax.Len(rc) - ax.Len(size));
    // Widened before subtracting, since m_max - m_min can exceed an int. The product in the next
    // step is 64-bit for the same reason.
    const int64_t range = static_cast<int64_t>(m_max) - m_min;
    // A 216 pixel client with a 16 pixel thumb has 200 pixels of travel: value 25 in 0..100 gives
    // offset 50, so the thumb covers 50 to 66. An empty range keeps the thumb at the start.
    const int off = range > 0 ? static_cast<int>(travel * (static_cast<int64_t>(m_value) - m_min) / range) : 0;
    const int lo = ax.Lo(rc) + off;
    return ax.Make(lo, lo + ax.Len(size), ax.CrossLo(rc) + (ax.CrossLen(rc) - ax.CrossLen(size)) / 2, ax.CrossLen(size));
}

CRect SSliderBar::GetRailRect() const {
    const Axis ax{m_bVertical};
    const CRect rc = GetClientRect();
    int thick = SLayoutSize::DpToPx(kRailDp, m_nScale);
    if (const SSkinObjBase* skin = GetBkgndSkin()) {
        const int skinThick = ax.CrossLen(skin->GetSkinSize());
        if (skinThick > 0) thick = skinThick;
    }
    thick = std::min(thick, ax.CrossLen(rc));
    const int along = ax.Len(GetThumbSize());
    const int inset = m_bThumbInRail ? 0 : along / 2;
    const int lo = ax.Lo(rc) + inset;
    // Subtracting the whole thumb and adding the rounded-down half matches the thumb's centre at
    // the maximum even for odd sizes: a 17 pixel thumb has inset 8 and the rail ends 9 pixels
    // before the edge.
    const int hi = m_bThumbInRail ? ax.Hi(rc) : ax.Hi(rc) - along + inset;
    return ax.Make(lo, hi, ax.CrossLo(rc) + (ax.CrossLen(rc) - thick) / 2, thick);
}

CRect SSliderBar::GetPosRect() const {
    const Axis ax{m_bVertical};
    const CRect rail = GetRailRect();
    const CRect thumb = GetThumbRect();
    const int centre = ax.Lo(thumb) + ax.Len(thumb) / 2;
    // The clamp needs its low bound not above its high one, which holds because Make built the
    // rail. It keeps the fill on the rail when the thumb is longer than the client.
    return ax.Make(ax.Lo(rail), std::clamp(centre, ax.Lo(rail), ax.Hi(rail)), ax.CrossLo(rail), ax.CrossLen(rail));
}

int SSliderBar::HitTest(const CPoint& pt) const {
    // The thumb goes first because it lies over the rail area, which would otherwise claim the
    // point.
    if (GetThumbRect().PtInRect(pt)) return kHitThumb;
    return GetClientRect().PtInRect(pt) ? kHitRail : kHitNone;
}

int SSliderBar::ValueFromCentre(int centre) const {
    const Axis ax{m_bVertical};
    const CRect rc = GetClientRect();
    const int along = ax.Len(GetThumbSize());
    const int64_t travel = ax.Len(rc) - along;
    const int64_t range = static_cast<int64_t>(m_max) - m_min;
    // Without travel or range there is nothing to choose between, and the division below would be
    // by zero.
    if (travel <= 0 || range <= 0) return m_min;
    const int64_t off = std::clamp<int64_t>(centre - ax.Lo(rc) - along / 2, 0, travel);
    // Adding half the travel rounds to the nearest value. With travel 200, range 100 and a 16
    // pixel thumb at client start 0, centre 59 gives offset 51 and (5100 + 100) / 200 = 26.
    return static_cast<int>(m_min + (off * range + travel / 2) / travel);
}

int SSliderBar::ValueFromPoint(const CPoint& pt) const { return ValueFromCentre(Along(pt)); }

// --- input ---

void SSliderBar::OnLButtonDown(UINT nFlags, const CPoint& pt) {
    if (IsDisabled(TRUE)) return;
    SProgress::OnLButtonDown(nFlags, pt);
    const int hit = HitTest(pt);
    if (hit == kHitNone) return;
    m_bDragging = true;
    if (hit == kHitThumb) {
        const CRect thumb = GetThumbRect();
        // Keeps the thumb from jumping under the pointer: pressing at 54 on a thumb covering 50 to
        // 66 stores -4, and a move to 64 then asks for centre 68, ten further than before.
        m_dragOffset = Along(pt) - Along(thumb.TopLeft()) - Axis{m_bVertical}.Len(thumb) / 2;
        Invalidate();
        return;
    }
    m_dragOffset = 0;
    MoveThumbTo(Along(pt));
    Invalidate();
}

void SSliderBar::OnMouseMove(UINT nFlags, const CPoint& pt) {
    // During a drag the pointer may leave the thumb, so hit testing is skipped and the hover flag
    // stays as it was.
    if (m_bDragging) {
        MoveThumbTo(Along(pt) - m_dragOffset);
        return;
    }
    const bool hover = !IsDisabled(TRUE) && HitTest(pt) == kHitThumb;
    if (hover != m_bThumbHover) {
        m_bThumbHover = hover;
        Invalidate();
    }
    SProgress::OnMouseMove(nFlags, pt);
}

void SSliderBar::OnLButtonUp(UINT nFlags, const CPoint& pt) {
    // The last position goes out before the button-up event, whose handlers read the value.
    EndDrag();
    // Checked after EndDrag, so a slider disabled in the middle of a drag still leaves the
    // dragging state.
    if (IsDisabled(TRUE)) return;
    SProgress::OnLButtonUp(nFlags, pt);
}

void SSliderBar::OnCaptureChanged() {
    // If button-up has already ended the drag, this does nothing and no second release event goes
    // out.
    EndDrag();
    SProgress::OnCaptureChanged();
}

void SSliderBar::OnMouseLeave() {
    if (m_bThumbHover) {
        m_bThumbHover = false;
        Invalidate();
    }
    SProgress::OnMouseLeave();
}

void SSliderBar::EndDrag() {
    if (!m_bDragging) return;
    // Cleared before the event fires, so a handler that leads back here finds no drag to end.
    m_bDragging = false;
    Invalidate();
    FirePos(true);
}

void SSliderBar::MoveThumbTo(int centre) {
    // Moves within the same value stay silent; the release event goes out even when the value did
    // not change.
    if (SetValue(ValueFromCentre(centre))) FirePos(false);
}

void SSliderBar::FirePos(bool bRelease) {
    EventSliderPos evt(this);
    evt.nPos = m_value;
    evt.bRelease = bRelease ? TRUE : FALSE;
    FireEvent(evt);
}

// --- painting ---

DWORD SSliderBar::ThumbState() const {
    // Disabled outranks dragging, and dragging outranks hover.
    if (IsDisabled(TRUE)) return WndState_Disable;
    if (m_bDragging) return WndState_PushDown;
    return m_bThumbHover ? WndState_Hover : WndState_Normal;
}

void SSliderBar::OnDrawBkgnd(SRenderTarget& rt) {
    // The background skin is the rail, drawn with the content; colour and border stay.
    COLORREF cr = 0;
    if (GetColorAttr(L"colorbkgnd", &cr)) rt.FillRect(m_rcWindow, cr);
    if (GetColorAttr(L"colorborder", &cr)) rt.DrawRect(m_rcWindow, cr, std::max(1, m_nScale / 100));
}

void SSliderBar::OnDrawContent(SRenderTarget& rt) {
    const bool disabled = IsDisabled(TRUE) != FALSE;
    const DWORD state = disabled ? WndState_Disable : WndState_Normal;
    const Axis ax{m_bVertical};
    const CRect rail = GetRailRect();
    // Half the thickness as radius gives the rail and the fill fully rounded ends.
    const int railRadius = ax.CrossLen(rail) / 2;
    if (const SSkinObjBase* skin = GetBkgndSkin()) {
        skin->DrawByState(rt, rail, state);
    } else {
        rt.FillRoundRect(rail, railRadius, disabled ? kRailDisabledColor : kRailColor);
    }
    const CRect pos = GetPosRect();
    if (const SSkinObjBase* skin = GetPosSkin()) {
        skin->DrawByState(rt, pos, state);
    } else if (ax.Len(pos) > 0) {
        rt.FillRoundRect(pos, railRadius, disabled ? kDisabledColor : SButton::kAccentColor);
    }
    // Drawn last so that the thumb covers the end of the fill.
    DrawThumb(rt, GetThumbRect(), ThumbState());
}

void SSliderBar::DrawThumb(SRenderTarget& rt, const CRect& thumb, DWORD thumbState) const {
    if (const SSkinObjBase* skin = FindSkin(m_strThumbSkin)) {
        skin->DrawByState(rt, thumb, thumbState);
        return;
    }
    // A white disc in a ring of the state's colour.
    const bool disabled = (thumbState & WndState_Disable) != 0;
    const COLORREF ring = disabled                                     ? kDisabledColor
                          : (thumbState & WndState_PushDown) != 0       ? kThumbPushColor
                          : (thumbState & WndState_Hover) != 0          ? kThumbHoverColor
                                                                        : SButton::kAccentColor;
    const int d = std::min(thumb.Width(), thumb.Height());
    rt.FillRoundRect(thumb, d / 2, ring);
    CRect inner = thumb;
    // A 16 pixel thumb gets a ring of 3 and an inner disc of 10; an 8 pixel one gets the minimum
    // ring of 2.
    const int ringWidth = std::max(2, d / 5);
    inner.DeflateRect(ringWidth, ringWidth, ringWidth, ringWidth);
    rt.FillRoundRect(inner, std::min(inner.Width(), inner.Height()) / 2, kWhite);
}

}  // namespace SOUI
