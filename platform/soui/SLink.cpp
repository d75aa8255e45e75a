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
    if (m_strText.IsEmpty()) return;
    const CRect rc = GetClientRect();
    const int fontPx = GetFontPx();
    const bool disabled = IsDisabled(TRUE) != FALSE;
    const COLORREF color = LinkColor();
    SStringW text = m_strText;
    CRect ext = rc;
    rt.DrawText(text, &ext, DT_CALCRECT | DT_SINGLELINE, fontPx, color);
    if (ext.Width() > rc.Width()) {
        text = rt.EllipsizeToWidth(text, rc.Width(), fontPx);
        ext = rc;
        rt.DrawText(text, &ext, DT_CALCRECT | DT_SINGLELINE, fontPx, color);
    }
    const UINT format = GetTextFormat();
    CRect rcText = rc;
    rt.DrawText(text, &rcText, format, fontPx, color);
    if (disabled || (m_dwState & WndState_Hover) == 0) return;
    // The underline follows the text where DrawText placed it, one row under the glyphs.
    int x = rc.left;
    if ((format & DT_CENTER) != 0) x = rc.left + (rc.Width() - ext.Width()) / 2;
    else if ((format & DT_RIGHT) != 0) x = rc.right - ext.Width();
    int y = rc.top;
    if ((format & DT_VCENTER) != 0) y = rc.top + (rc.Height() - ext.Height()) / 2;
    else if ((format & DT_BOTTOM) != 0) y = rc.bottom - ext.Height();
    const int thick = std::max(1, GetScale() / 100);
    const int lineTop = std::min(y + (ext.Height() + fontPx) / 2 + thick, rc.bottom - thick);
    CRect line(std::max(x, rc.left), lineTop, std::min(x + ext.Width(), rc.right), lineTop + thick);
    rt.FillRect(line, color);
}

}  // namespace SOUI
