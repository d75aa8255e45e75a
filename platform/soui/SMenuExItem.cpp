/*
 * Measures and paints one menu row, either an item or a separator. The background step draws the
 * separator or the plain hover colour, and the content step draws the row skin, the icon and the
 * text. Both read the hover bit of the window state, which SetHot changes. Lengths are stored
 * unscaled and converted to pixels at each use, so they follow the current scale.
 */
#include "SMenuExItem.h"

#include <algorithm>

#include "SRenderTarget.h"
#include "SSkinObjBase.h"

namespace SOUI {

void SMenuExItem::SetHot(bool bHot) {
    // The menu window calls this for every row on each mouse move, so rows whose state stays the
    // same must cost nothing.
    if (bHot == IsHot()) return;
    ModifyState(bHot ? WndState_Hover : 0, bHot ? 0 : WndState_Hover, TRUE);
}

HRESULT SMenuExItem::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    SStringW name = nameIn;
    name.MakeLower();
    if (name == L"icon") {
        m_strIcon = value;
    } else if (name == L"sepskin") {
        m_strSepSkin = value;
    } else if (name == L"iconwidth" || name == L"textmargin") {
        SLayoutSize size;
        // Rejected before either field is assigned, so a bad size leaves the previous one in
        // force.
        if (!size.Parse(value) || !size.isSpecified()) return E_FAIL;
        (name == L"iconwidth" ? m_iconWidth : m_textMargin) = size;
        if (!bLoading) RequestRelayout();
    } else {
        return SWindow::SetAttribute(nameIn, value, bLoading);
    }
    Invalidate();
    return S_OK;
}

CSize SMenuExItem::GetDesiredSize(int /*wid*/, int /*hei*/) {
    // A separator has no content to measure; the menu window gives it its height through the
    // "height" attribute.
    if (m_bSeparator) return SizeAroundContent(CSize());
    const CSize text = MeasureText(m_strText);
    return SizeAroundContent(
        CSize(m_iconWidth.toPixelSize(m_nScale) + 2 * m_textMargin.toPixelSize(m_nScale) + text.cx, text.cy));
}

CRect SMenuExItem::TextRect() const {
    CRect rc = GetClientRect();
    rc.left += m_iconWidth.toPixelSize(m_nScale) + m_textMargin.toPixelSize(m_nScale);
    rc.right -= m_textMargin.toPixelSize(m_nScale);
    return rc;
}

void SMenuExItem::OnDrawBkgnd(SRenderTarget& rt) {
    SWindow::OnDrawBkgnd(rt);
    if (m_bSeparator) {
        if (SSkinObjBase* skin = FindSkin(m_strSepSkin)) {
            skin->DrawByIndex(rt, m_rcWindow, 0);
            return;
        }
        COLORREF cr = kDefaultSepColor;
        GetColorAttr(L"colorsep", &cr);
        const int y = m_rcWindow.top + m_rcWindow.Height() / 2;
        const int margin = m_textMargin.toPixelSize(m_nScale);
        // The thickness is a whole number of pixels: scale 150 gives 1, 200 gives 2, and a scale
        // below 100 is held at 1.
        rt.DrawLine(CPoint(m_rcWindow.left + margin, y), CPoint(m_rcWindow.right - margin, y), cr,
                    std::max(1, m_nScale / 100));
        return;
    }
    // A row skin shows the hot look itself (by state); the colour is for rows without one.
    if (!IsHot() || GetSkin() != nullptr || IsDisabled(TRUE)) return;
    COLORREF cr = kDefaultHoverColor;
    GetColorAttr(L"colorhover", &cr);
    rt.FillRect(m_rcWindow, cr);
}

void SMenuExItem::OnDrawContent(SRenderTarget& rt) {
    if (m_bSeparator) return;
    // The disabled bit is added to a copy used for drawing only; m_dwState stays as it is.
    const DWORD state = IsDisabled(TRUE) ? (m_dwState | WndState_Disable) : m_dwState;
    if (SSkinObjBase* skin = GetSkin()) skin->DrawByState(rt, m_rcWindow, state);
    const int iconWidth = m_iconWidth.toPixelSize(m_nScale);
    if (SSkinObjBase* icon = FindSkin(m_strIcon); icon != nullptr && iconWidth > 0) {
        const CRect rc = GetClientRect();
        CSize size = icon->GetSkinSize();
        // A skin that reports no size fills the column, and a larger one is cut down to it. With a
        // column of 24, a margin of 12 and an icon 16 wide, left is 6 + 4 = 10 from the client
        // edge, while the text starts at 36.
        size.cx = std::min<int>(size.cx > 0 ? size.cx : iconWidth, iconWidth);
        size.cy = std::min<int>(size.cy > 0 ? size.cy : rc.Height(), rc.Height());
        const int left = rc.left + m_textMargin.toPixelSize(m_nScale) / 2 + (iconWidth - size.cx) / 2;
        const int top = rc.top + (rc.Height() - size.cy) / 2;
        icon->DrawByIndex(rt, CRect(left, top, left + size.cx, top + size.cy), 0);
    }
    if (m_strText.IsEmpty()) return;
    CRect rcText = TextRect();
    DrawText(rt, m_strText, &rcText, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

}  // namespace SOUI
