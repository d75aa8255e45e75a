#pragma once
// A slider ("sliderbar"): a progress range whose value the user sets with a thumb. The rail
// ("bkgndSkin") is a band of the rail skin's height centred across the client; the part up to
// the thumb's centre is "posSkin"; the thumb is "thumbSkin", a drawn round thumb without one.
// With "thumbInRail" the rail runs the whole length and the thumb stays on it; without, the
// rail ends under the thumb's centre at either end. A vertical slider runs from min at the top.
//
// A press on the thumb drags it; a press elsewhere jumps the thumb's centre there and drags on.
// Each move by the user fires "on_slider_pos" (bRelease FALSE) and the release fires it once
// more (bRelease TRUE) before "on_mouse_lbutton_up"; SetValue fires nothing.
// Owned by its parent window; UI thread only.

#include "SNamedColor.h"
#include "SProgress.h"

namespace SOUI {

class SSliderBar : public SProgress {
    SOUI_CLASS_NAME(SSliderBar, SProgress, L"sliderbar")
public:
    static constexpr int kHitNone = -1;
    static constexpr int kHitRail = 0;
    static constexpr int kHitThumb = 1;
    // The drawn thumb's ring by state (normal is the accent colour) and the disabled look.
    static constexpr COLORREF kThumbHoverColor = RGBA(0x3A, 0x8E, 0xEB, 0xFF);
    static constexpr COLORREF kThumbPushColor = RGBA(0x0F, 0x5F, 0xB8, 0xFF);
    static constexpr COLORREF kDisabledColor = RGBA(0xC8, 0xCC, 0xD2, 0xFF);
    static constexpr COLORREF kRailColor = RGBA(0xE4, 0xE7, 0xEB, 0xFF);

    SSliderBar();
    // "thumbSkin", "thumbInRail"; others go to the progress bar.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    bool IsThumbInRail() const { return m_bThumbInRail; }

    // --- geometry (pure) ---
    // The thumb skin's size, else the drawn thumb's (16 dp, at most the client's thickness).
    CSize GetThumbSize() const;
    CRect GetThumbRect() const;
    CRect GetRailRect() const;
    // The rail from its start to the thumb's centre.
    CRect GetPosRect() const;
    // kHitThumb on the thumb, kHitRail elsewhere in the client, kHitNone outside.
    int HitTest(const CPoint& pt) const;
    // The value whose thumb centre lies nearest to `pt` along the slider.
    int ValueFromPoint(const CPoint& pt) const;

protected:
    BOOL WantsCommandOnClick() const override { return FALSE; }
    void OnDrawBkgnd(SRenderTarget& rt) override;
    void OnDrawContent(SRenderTarget& rt) override;
    void OnLButtonDown(UINT nFlags, const CPoint& pt) override;
    void OnLButtonUp(UINT nFlags, const CPoint& pt) override;
    void OnMouseMove(UINT nFlags, const CPoint& pt) override;
    void OnMouseLeave() override;
    void OnCaptureChanged() override;
    // The thumb skin by state in `thumb`, else the drawn thumb.
    void DrawThumb(SRenderTarget& rt, const CRect& thumb, DWORD thumbState) const;

private:
    int Along(const CPoint& pt) const { return m_bVertical ? pt.y : pt.x; }
    int ValueFromCentre(int centre) const;
    // Sets the value for a thumb centred at `centre`; fires when it changed.
    void MoveThumbTo(int centre);
    void FirePos(bool bRelease);
    void EndDrag();
    DWORD ThumbState() const;

    SStringW m_strThumbSkin;
    bool m_bThumbInRail = false;
    bool m_bDragging = false;
    bool m_bThumbHover = false;
    int m_dragOffset = 0;  // pointer minus thumb centre at the press, along the slider
};

}  // namespace SOUI
