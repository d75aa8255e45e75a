/*
 * Adds a stacking direction and tiling to the base skin; the frame is cut out by the base's
 * FrameRect, here along the axis "vertical" chose.
 */
#include "SSkinImgList.h"

#include "SAttrNames.h"
#include "SRenderTarget.h"
#include "SWindow.h"

namespace SOUI {

HRESULT SSkinImgList::SetAttribute(const SStringW& nameIn, const SStringW& value, BOOL bLoading) {
    const SStringW name = LowerName(nameIn);
    if (name == L"vertical") {
        m_bVertical = SWindow::ParseBool(value);
        return S_OK;
    }
    if (name == L"tile") {
        m_bTile = SWindow::ParseBool(value);
        return S_OK;
    }
    return SSkinObjBase::SetAttribute(nameIn, value, bLoading);
}


void SSkinImgList::DrawByIndex(SRenderTarget& rt, const CRect& rc, int index, BYTE alpha) const {
    const CRect src = FrameRect(index, m_bVertical);
    // Covers both a picture that did not load and one too small to hold a pixel per frame.
    if (src.IsRectEmpty()) return;
    rt.DrawBitmap(GetImage(), rc, src, m_bTile ? SExpandMode::Tile : SExpandMode::Stretch,
                  static_cast<BYTE>(m_alpha * alpha / 255));
}

}  // namespace SOUI
