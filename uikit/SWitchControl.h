#pragma once
// An on/off switch ("switchcontrol") on the slider: a rail and a thumb that slides from min
// (off) to max (on). A click anywhere on the rail band toggles it; with "changeTime" the thumb
// slides in steps of 10 on a timer, else it jumps. EventWBSelChanging reports each state reached.
// The slider's dragging never starts: the switch keeps the button messages.
// Owned by its parent window; UI thread only.
//
// Attributes: "bkgndSkinSelect" (rail while on), "left-margin", "right-margin", "top-margin",
// "bottom-margin" (thumb insets, horizontal only), "changeTime", "currentState" (toggles when it
// differs from the state); the rest goes to the slider.

#include "SSliderBar.h"

namespace SOUI {

class SWitchControl : public SSliderBar {
    SOUI_CLASS_NAME(SWitchControl, SSliderBar, L"switchcontrol")
public:
    static constexpr char kSlideTimer = 38;
    static constexpr int kStep = 10;
    // HitTest results.
    static constexpr int kHitOutside = -1;
    static constexpr int kHitBand = 0;
    static constexpr int kHitFilled = 1;
    static constexpr int kHitKnob = 2;

    SWitchControl();
    ~SWitchControl() override;
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;

    // Flips the state: the value jumps to its end, or slides there on the timer. Ignored while
    // sliding.
    void Toggle();
    bool GetState() const { return m_bState; }
    bool IsAnimating() const { return m_bAnimating; }
    int GetChangeTime() const { return m_nChangeTime; }
    // Milliseconds between slide steps: the range's steps spread over the change time.
    int GetSlidePeriod() const;

    // --- geometry (pure) ---
    // The rail skin's size; without a rail skin the slider's drawn rail thickness.
    CSize GetRailSize() const;
    CRect GetSwitchRailRect() const;
    CRect GetSwitchThumbRect() const;
    // kHitKnob on the thumb, kHitFilled on the rail up to the thumb's centre, kHitBand on the
    // rest of the rail band (half a thumb in from either end), kHitOutside elsewhere.
    int HitTest(const CPoint& pt) const;

protected:
    void OnDrawContent(SRenderTarget& rt) override;
    void OnLButtonDown(UINT nFlags, const CPoint& pt) override;
    void OnLButtonUp(UINT nFlags, const CPoint& pt) override;
    void OnTimer(char id) override;

private:
    void FireState();

    SStringW m_strBkgndSkinSelect;
    int m_nLeftMargin = 0;
    int m_nRightMargin = 0;
    int m_nTopMargin = 0;
    int m_nBottomMargin = 0;
    bool m_bState = false;
    int m_nChangeTime = 0;
    bool m_bPressed = false;
    bool m_bAnimating = false;
};

}  // namespace SOUI
