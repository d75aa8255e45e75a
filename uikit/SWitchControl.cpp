/*
 * Keeps an on/off state apart from the slider's value: the state flips at once, and the value then
 * follows to the matching end of the range, in one jump or in timer steps. A press and its release
 * lead to Toggle, as does the state attribute, and the event fires only when the value has
 * arrived. The thumb is placed from the value but the rail is painted from the state, so during a
 * slide the rail already shows the new state while the thumb still travels.
 */
#include "SWitchControl.h"

#include <algorithm>
#include <cstdint>

#include "EventWBSelChanging.h"
#include "ParseDecOrHex.h"
#include "SAttrNames.h"
#include "SButton.h"
#include "SRenderTarget.h"
#include "SSkinObjBase.h"

namespace SOUI {

namespace {

constexpr float kRailDp = 4.0f;  // the slider's drawn rail

// `span` x (value - min) / (max - min), 0 for an empty range.
int Travel(int span, int value, int lo, int hi) {
    const int64_t range = static_cast<int64_t>(hi) - lo;
    if (range <= 0) return 0;
    // The product is formed in 64 bits because span times value can exceed an int. The division
    // truncates: a span of 40 with 33 in 0..100 gives 13.
    return static_cast<int>(static_cast<int64_t>(span) * (static_cast<int64_t>(value) - lo) / range);
}

}  // namespace

SWitchControl::SWitchControl() { m_evtSet.AddEvent(EventWBSelChanging::EventID, EventWBSelChanging::EventName()); }

SWitchControl::~SWitchControl() {
    if (m_bAnimating) KillTimer(kSlideTimer);
}

HRESULT SWitchControl::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    const SStringW name = LowerName(nameIn);
    if (name == L"bkgndskinselect") {
        m_strBkgndSkinSelect = value;
        Invalidate();
        return S_OK;
    }
    if (name == L"currentstate") {
        // Goes through Toggle, so a changed attribute slides and fires the event just as a click
        // does. During a slide Toggle does nothing, and the result is still S_OK.
        if (ParseBool(value) != m_bState) Toggle();
        return S_OK;
    }
    int* number = name == L"left-margin"     ? &m_nLeftMargin
                  : name == L"right-margin"  ? &m_nRightMargin
                  : name == L"top-margin"    ? &m_nTopMargin
                  : name == L"bottom-margin" ? &m_nBottomMargin
                  : name == L"changetime"    ? &m_nChangeTime
                                             : nullptr;
    // The slider gets the name as it was written, not the lowered copy.
    if (number == nullptr) return SSliderBar::SetAttribute(nameIn, value, bLoading);
    if (!ParseDecOrHex(value, number)) return E_FAIL;
    Invalidate();
    return S_OK;
}

// --- state ---

int SWitchControl::GetSlidePeriod() const {
    if (m_nChangeTime <= 0) return 0;
    return static_cast<int>((static_cast<int64_t>(m_max) - m_min) * kStep / m_nChangeTime);
}

void SWitchControl::Toggle() {
    // A running slide must finish first, so each flip is followed by its own event.
    if (m_bAnimating) return;
    m_bState = !m_bState;
    // Without a host there is no timer to slide on: such a switch jumps too.
    if (m_nChangeTime > 0 && SetTimer(kSlideTimer, static_cast<UINT>(GetSlidePeriod()))) {
        // OnTimer takes over from here and fires the event after the last step.
        m_bAnimating = true;
        return;
    }
    SetValue(m_bState ? m_max : m_min);
    Invalidate();
    FireState();
}

void SWitchControl::OnTimer(char id) {
    if (id != kSlideTimer) return;  // the switch runs no other timer
    // The value stays in its range, so the last step may be shorter than the others.
    if (m_bState && m_value < m_max) {
        SetValue(m_value + kStep);
        Invalidate();
    } else if (!m_bState && m_value > m_min) {
        SetValue(m_value - kStep);
        Invalidate();
    }
    // Tested after the step, so the tick that reaches the end also finishes the slide: from 0 to
    // 100 that is the tenth tick.
    if (m_bState ? m_value < m_max : m_value > m_min) return;
    // The flag and the timer are cleared before the event, so that a handler calling Toggle can
    // start a new slide. In the reverse order the new slide's timer would be killed here.
    m_bAnimating = false;
    KillTimer(kSlideTimer);
    FireState();
}

void SWitchControl::FireState() {
    EventWBSelChanging evt(this);
    evt.bState = m_bState;
    FireEvent(evt);
}

// --- geometry ---

CSize SWitchControl::GetRailSize() const {
    if (const SSkinObjBase* skin = GetBkgndSkin()) return skin->GetSkinSize();
    const int thick = SLayoutSize::DpToPx(kRailDp, m_nScale);
    const CRect rc = GetClientRect();
    return m_bVertical ? CSize(thick, rc.Height()) : CSize(rc.Width(), thick);
}

CRect SWitchControl::GetSwitchRailRect() const {
    const CRect rc = GetClientRect();
    const CSize rail = GetRailSize();
    if (m_bVertical) {
        const int left = rc.left + (rc.Width() - rail.cx) / 2;
        return CRect(left, rc.top, left + rail.cx, rc.bottom);
    }
    const int top = rc.top + (rc.Height() - rail.cy) / 2;
    return CRect(rc.left, top, rc.right, top + rail.cy);
}

CRect SWitchControl::GetSwitchThumbRect() const {
    const CRect rc = GetClientRect();
    const CSize thumb = GetThumbSize();
    const CSize rail = GetRailSize();
    if (m_bVertical) {
        const int top = rc.top + Travel(rc.Height() - thumb.cy, m_value, m_min, m_max);
        // The thumb is at least as thick as the rail, so it covers the rail's full width where it
        // stands.
        const int width = std::max(thumb.cx, rail.cx);
        const int left = rc.left + (rc.Width() - width) / 2;
        return CRect(left, top, left + width, top + thumb.cy);
    }
    const int left = rc.left + Travel(rc.Width() - thumb.cx, m_value, m_min, m_max);
    const int height = std::max(thumb.cy, rail.cy);
    const int top = rc.top + (rc.Height() - height) / 2;
    CRect out(left, top + m_nTopMargin, left + thumb.cx, top + height - m_nBottomMargin);
    // The right margin counts only at the very end of the range; at any other value, mid-slide
    // included, the left one does. With a client width of 60, a thumb of 20 and margins of 2, the
    // thumb spans 2..22 when off and 38..58 when on.
    out.OffsetRect(m_value == m_max ? -m_nRightMargin : m_nLeftMargin, 0);
    return out;
}

int SWitchControl::HitTest(const CPoint& pt) const {
    const CRect thumb = GetSwitchThumbRect();
    // The thumb is tested first because it overlaps both the filled part and the band.
    if (thumb.PtInRect(pt)) return kHitKnob;
    const CRect rc = GetClientRect();
    const CRect rail = GetSwitchRailRect();
    const CSize size = GetThumbSize();
    CRect filled = rail;
    CRect band = rail;
    if (m_bVertical) {
        filled.bottom = thumb.top + thumb.Height() / 2;
        band.top = rc.top + size.cy / 2;
        band.bottom = rc.bottom - size.cy / 2;
    } else {
        // In a client 60 wide with a 20 wide thumb at the minimum and no margins, the filled part
        // is 0..10 and the band 10..50, so a point at 55 on the rail is outside.
        filled.right = thumb.left + thumb.Width() / 2;
        band.left = rc.left + size.cx / 2;
        band.right = rc.right - size.cx / 2;
    }
    if (filled.PtInRect(pt)) return kHitFilled;
    return band.PtInRect(pt) ? kHitBand : kHitOutside;
}

// --- input ---

void SWitchControl::OnLButtonDown(UINT nFlags, const CPoint& pt) {
    if (IsDisabled(TRUE)) return;
    // The window's press (capture, pushed look), not the slider's drag.
    SProgress::OnLButtonDown(nFlags, pt);
    if (HitTest(pt) != kHitOutside) m_bPressed = true;
}

void SWitchControl::OnLButtonUp(UINT nFlags, const CPoint& pt) {
    // Read and cleared before the base call and before Toggle can fire an event. Where the button
    // is released does not matter, only where it went down.
    const bool pressed = m_bPressed;
    m_bPressed = false;
    SProgress::OnLButtonUp(nFlags, pt);
    if (pressed) Toggle();
}

// --- painting ---

void SWitchControl::OnDrawContent(SRenderTarget& rt) {
    const CRect rail = GetSwitchRailRect();
    const SSkinObjBase* railSkin = GetBkgndSkin();
    if (m_bState) {
        if (const SSkinObjBase* skin = FindSkin(m_strBkgndSkinSelect)) {
            skin->DrawByIndex(rt, rail, 0);
        } else if (railSkin == nullptr) {
            // Half the shorter side as radius gives the rail semicircular ends in either
            // direction.
            rt.FillRoundRect(rail, std::min(rail.Width(), rail.Height()) / 2, SButton::kAccentColor);
        }
    } else if (railSkin != nullptr) {
        railSkin->DrawByIndex(rt, rail, 0);
    } else {
        rt.FillRoundRect(rail, std::min(rail.Width(), rail.Height()) / 2, kRailColor);
    }
    // Drawn last so that the thumb lies over the rail.
    DrawThumb(rt, GetSwitchThumbRect(), WndState_Normal);
}

}  // namespace SOUI
