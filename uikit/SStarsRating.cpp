/*
 * Lays out, paints and hit-tests a row of stars placed one star width plus the gap apart. The
 * unlit skin's size decides both the desired size and the star under the pointer, while DrawStars
 * steps by the size of the skin it is given, so the lit stars cover the unlit ones only when both
 * skins are equally wide.
 */
#include "SStarsRating.h"

#include <algorithm>

#include "ParseDecOrHex.h"
#include "SAttrNames.h"
#include "SSkinObjBase.h"

namespace SOUI {

HRESULT SStarsRating::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    const SStringW name = LowerName(nameIn);
    if (name == L"starfore" || name == L"starchoose") {
        (name == L"starfore" ? m_strStarFore : m_strStarChoose) = value;
        if (!bLoading) RequestRelayout();
        Invalidate();
        return S_OK;
    }
    int* number = name == L"stargap"          ? &m_nStarGap
                  : name == L"starnums"       ? &m_nStarNums
                  : name == L"starchoosenums" ? &m_nChooseNums
                                              : nullptr;
    if (number == nullptr) return SWindow::SetAttribute(nameIn, value, bLoading);
    if (!ParseDecOrHex(value, number)) return E_FAIL;
    // The chosen count changes only the painting; the gap and the number of stars change the
    // desired width as well.
    if (!bLoading && number != &m_nChooseNums) RequestRelayout();
    Invalidate();
    return S_OK;
}

CSize SStarsRating::GetDesiredSize(int wid, int hei) {
    const SSkinObjBase* skin = StarSkin();
    if (skin == nullptr) return SWindow::GetDesiredSize(wid, hei);
    const CSize star = skin->GetSkinSize();
    const int stars = std::max(0, m_nStarNums);
    // Five stars of 20 pixels with a gap of 4 need 100 + 16 = 116. With no stars the gap term is
    // -4, which the outer max turns into 0.
    const int width = std::max(0, star.cx * stars + (stars - 1) * m_nStarGap);
    return SizeAroundContent(CSize(width, star.cy));
}

void SStarsRating::OnMouseMove(UINT nFlags, const CPoint& pt) {
    if (const SSkinObjBase* skin = StarSkin()) {
        const int step = skin->GetSkinSize().cx + m_nStarGap;
        const int left = GetClientRect().left;
        // The first star whose right edge (with its gap) lies beyond the pointer.
        for (int i = 1; i <= m_nStarNums; ++i) {
            // With a step of 24 from left 0, x = 23 picks star 1 and x = 24 picks star 2. Beyond
            // the last star no pass matches and the count stays; left of the row gives 1, so the
            // mouse can't choose zero.
            if (pt.x >= left + i * step) continue;
            if (i != m_nChooseNums) {
                m_nChooseNums = i;
                Invalidate();
            }
            break;
        }
    }
    SWindow::OnMouseMove(nFlags, pt);
}

void SStarsRating::DrawStars(SRenderTarget& rt, const SSkinObjBase* skin, int count) const {
    if (skin == nullptr) return;
    const CSize size = skin->GetSkinSize();
    const CRect rc = GetClientRect();
    for (int i = 0; i < count; ++i) {
        const int left = rc.left + i * (size.cx + m_nStarGap);
        skin->DrawByIndex(rt, CRect(left, rc.top, left + size.cx, rc.top + size.cy), 0);
    }
}

void SStarsRating::OnDrawContent(SRenderTarget& rt) {
    // The order matters: lit stars must cover the unlit ones, and the text goes on top.
    DrawStars(rt, StarSkin(), m_nStarNums);
    DrawStars(rt, FindSkin(m_strStarChoose), m_nChooseNums);
    DrawWindowText(rt, GetClientRect());
}

}  // namespace SOUI
