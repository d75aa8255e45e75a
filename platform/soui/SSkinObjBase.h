#pragma once
// Base of skins: a named picture source with states (frames), one version per scale. The
// picture is decoded from the resources on first use (UI thread). "colorize" tints it: every
// pixel is multiplied by the colour (weighted by the colour's alpha), its own alpha kept.

#include "CRect.h"
#include "SBitmap.h"
#include "SNamedColor.h"
#include "SObject.h"

namespace SOUI {

class SRenderTarget;

class SSkinObjBase : public SObject {
    SOUI_CLASS_NAME_EX(SSkinObjBase, SObject, L"skinbase", kObjSkin)
public:
    // "name", "src", "states", "scale", "alpha", "colorize"; S_FALSE for others.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;

    SStringW GetName() const override { return m_name; }
    SStringW GetSrc() const { return m_src; }
    int GetStates() const { return m_states; }
    int GetScale() const { return m_scale; }
    BYTE GetAlpha() const { return m_alpha; }
    COLORREF GetColorize() const { return m_crColorize; }
    // CR_INVALID shows the picture untinted.
    void SetColorize(COLORREF color);
    // The frame a window state shows: normal 0, hover 1, pushdown 2, disabled 3, clamped to the
    // frames there are; checked windows use the second half of eight-frame skins.
    int StateToIndex(DWORD dwState) const;

    // The decoded picture ("src"), tinted when colorized; null when it is missing or does not decode.
    cairo_surface_t* GetImage() const;
    // Replaces the picture (tests, generated skins).
    void SetImage(SBitmapPtr image);
    // The size of one frame.
    virtual CSize GetSkinSize() const;
    // The frame for `dwState` into `rc`, the skin's alpha scaled by `alpha`.
    void DrawByState(SRenderTarget& rt, const CRect& rc, DWORD dwState, BYTE alpha = 0xFF) const {
        DrawByIndex(rt, rc, StateToIndex(dwState), alpha);
    }
    virtual void DrawByIndex(SRenderTarget& rt, const CRect& rc, int index, BYTE alpha = 0xFF) const;

protected:
    SStringW m_name;
    SStringW m_src;
    int m_states = 1;
    int m_scale = 100;
    BYTE m_alpha = 0xFF;
    mutable SBitmapPtr m_image;
    mutable bool m_bImageTried = false;
    COLORREF m_crColorize = CR_INVALID;
    mutable SBitmapPtr m_tinted;  // m_image colorized, built on first use

    // The frame `index` of the picture (frames side by side, or stacked when vertical).
    CRect FrameRect(int index, bool bVertical) const;
};

}  // namespace SOUI
