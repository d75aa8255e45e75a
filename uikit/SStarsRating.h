#pragma once
// A row of stars ("starsrating") whose lit count follows the mouse: the count under the pointer
// is chosen and stays when the pointer leaves. The rating prompt reads it on confirmation.
// Owned by its parent window; UI thread only.
//
// Attributes: "starfore" (unlit star skin), "starchoose" (lit star skin drawn over the first
// chosen stars), "stargap" (pixels between stars), "starnums" (stars), "starchoosenums" (chosen).

#include "SWindow.h"

namespace SOUI {

class SStarsRating : public SWindow {
    SOUI_CLASS_NAME(SStarsRating, SWindow, L"starsrating")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;

    int GetStarNums() const { return m_nStarNums; }
    int GetChooseNums() const { return m_nChooseNums; }
    int GetStarGap() const { return m_nStarGap; }
    // The stars side by side plus padding; the window's own size without a star skin.
    CSize GetDesiredSize(int wid, int hei) override;

protected:
    void OnDrawContent(SRenderTarget& rt) override;
    void OnMouseMove(UINT nFlags, const CPoint& pt) override;

private:
    // Skins are kept by name, so each paint fetches them at the current scale.
    SSkinObjBase* StarSkin() const { return FindSkin(m_strStarFore); }
    void DrawStars(SRenderTarget& rt, const SSkinObjBase* skin, int count) const;

    SStringW m_strStarFore;
    SStringW m_strStarChoose;
    int m_nStarGap = 0;
    int m_nStarNums = 1;
    int m_nChooseNums = 1;
};

}  // namespace SOUI
