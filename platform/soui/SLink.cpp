#include "SLink.h"

#include <algorithm>

#include "SButton.h"
#include "SRenderTarget.h"

namespace SOUI {

SLink::SLink() {
    m_bFocusable = true;
    m_strCursor = L"hand";
}

void SLink::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (nChar != VK_SPACE) {
        SWindow::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    OnClick();
}

COLORREF SLink::LinkColor() const {
    if (IsDisabled(TRUE)) return kDisabledColor;
    COLORREF color = SButton::kAccentColor;
    const bool own = GetColorAttr(L"colortext", &color);
    if ((m_dwState & WndState_Hover) == 0) return color;
    if (GetColorAttr(L"colortexthover", &color)) return color;
    // A link in a colour of its own keeps it; the accent darkens.
    return own ? color : kHoverColor;
}

void SLink::OnDrawContent(SRenderTarget& rt) {
    if (m_strText.IsEmpty() || rt.GetMeasurer() == nullptr) return;
    const CRect rc = GetClientRect();
    const int fontPx = GetFontPx();
    const bool disabled = IsDisabled(TRUE) != FALSE;
    const COLORREF color = LinkColor();
    // A link wider than its room ends with "…"; the underline spans the line as drawn.
    const UINT format = GetTextFormat() | DT_END_ELLIPSIS;
    const CSize ext =
        rt.GetMeasurer()->MeasureFitLine(m_strText, fontPx, rc.Width(), SRenderTarget::EllipsisOf(format));
    CRect rcText = rc;
    rt.DrawText(m_strText, &rcText, format, fontPx, color);
    if (disabled || (m_dwState & WndState_Hover) == 0) return;
    // The underline follows the text where DrawText placed it, one row under the glyphs.
    int x = rc.left;
    if ((format & DT_CENTER) != 0) x = rc.left + (rc.Width() - ext.cx) / 2;
    else if ((format & DT_RIGHT) != 0) x = rc.right - ext.cx;
    int y = rc.top;
    if ((format & DT_VCENTER) != 0) y = rc.top + (rc.Height() - ext.cy) / 2;
    else if ((format & DT_BOTTOM) != 0) y = rc.bottom - ext.cy;
    const int thick = std::max(1, GetScale() / 100);
    const int lineTop = std::min(y + (ext.cy + fontPx) / 2 + thick, rc.bottom - thick);
    CRect line(std::max(x, rc.left), lineTop, std::min(x + ext.cx, rc.right), lineTop + thick);
    rt.FillRect(line, color);
}

}  // namespace SOUI
