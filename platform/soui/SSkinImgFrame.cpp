/*
 * Draws a frame of the picture as a nine-part bitmap whose borders come from the margin
 * attributes. Attributes other than the margins go on to the image list, whose vertical and tile
 * flags also steer the drawing here.
 */
#include "SSkinImgFrame.h"

#include <vector>

#include "SAttrNames.h"
#include "SRenderTarget.h"

namespace SOUI {

HRESULT SSkinImgFrame::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    const SStringW name = LowerName(nameIn);
    if (name == L"margin") {
        std::vector<int> v;
        int start = 0;
        for (;;) {
            const int comma = value.Find(L',', start);
            int n = 0;
            // A negative or unreadable number fails the whole value, and the margin set before
            // stays.
            if (!ParseInt(comma < 0 ? value.Mid(start) : value.Mid(start, comma - start), &n) || n < 0) return E_FAIL;
            v.push_back(n);
            if (comma < 0) break;
            start = comma + 1;
        }
        // One number serves all four sides; two are horizontal then vertical, so "2,5" becomes
        // left 2, top 5, right 2, bottom 5. Three, or more than four, are refused.
        if (v.size() == 1) v = {v[0], v[0], v[0], v[0]};
        if (v.size() == 2) v = {v[0], v[1], v[0], v[1]};
        if (v.size() != 4) return E_FAIL;
        m_rcMargin = CRect(v[0], v[1], v[2], v[3]);
        return S_OK;
    }
    if (name == L"margin-x" || name == L"margin-y") {
        int n = 0;
        if (!ParseInt(value, &n) || n < 0) return E_FAIL;
        if (name == L"margin-x") {
            m_rcMargin.left = m_rcMargin.right = n;
        } else {
            m_rcMargin.top = m_rcMargin.bottom = n;
        }
        return S_OK;
    }
    return SSkinImgList::SetAttribute(nameIn, value, bLoading);
}


void SSkinImgFrame::DrawByIndex(SRenderTarget& rt, const CRect& rc, int index, BYTE alpha) const {
    const CRect src = FrameRect(index, m_bVertical);
    // Empty without a picture, or when the frames divide down to less than a pixel.
    if (src.IsRectEmpty()) return;
    rt.DrawBitmap9(GetImage(), rc, src, m_rcMargin, m_bTile ? SExpandMode::Tile : SExpandMode::Stretch,
                   static_cast<BYTE>(m_alpha * alpha / 255));
}

}  // namespace SOUI
