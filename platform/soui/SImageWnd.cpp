/*
 * Paints one frame of a skin, stretched, fitted to the picture's shape or tiled. Attributes,
 * SetSkin and SetIcon change the frame and the tile flag and ask for a repaint; OnDrawContent then
 * picks the target rectangle and chooses between DrawTiled and the skin's own DrawByIndex.
 * Measuring uses the skin's size alone.
 */
#include "SImageWnd.h"

#include <algorithm>

#include "SAttrNames.h"
#include "SRenderTarget.h"
#include "SSkinImgList.h"
#include "SSkinObjBase.h"

namespace SOUI {

HRESULT SImageWnd::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    const SStringW n = LowerName(name);
    if (n == L"iconindex") {
        int frame = 0;
        // Text that is no number and negative frames are refused before m_iFrame is touched, so
        // the old frame stays.
        if (!ParseInt(value, &frame) || frame < 0) return E_FAIL;
        m_iFrame = frame;
        Invalidate();
        return S_OK;
    }
    if (n == L"tile") {
        m_bTile = ParseBool(value);
        Invalidate();
        return S_OK;
    }
    return SWindow::SetAttribute(name, value, bLoading);
}

CSize SImageWnd::GetDesiredSize(int /*wid*/, int /*hei*/) {
    const SSkinObjBase* skin = GetSkin();
    return SizeAroundContent(skin != nullptr ? skin->GetSkinSize() : CSize());
}

BOOL SImageWnd::SetSkin(const SStringW& skinName, int iFrame) {
    m_strSkin = skinName;
    // A negative frame becomes 0 here, whereas SetIcon refuses it.
    m_iFrame = iFrame < 0 ? 0 : iFrame;
    Invalidate();
    return TRUE;
}

BOOL SImageWnd::SetIcon(int iFrame) {
    if (iFrame < 0) return FALSE;
    m_iFrame = iFrame;
    Invalidate();
    return TRUE;
}


void SImageWnd::OnDrawContent(SRenderTarget& rt) {
    SSkinObjBase* skin = GetSkin();
    if (skin == nullptr) return;
    CRect rc = GetClientRect();
    SStringW v;
    const CSize sz = skin->GetSkinSize();
    // Unlike a plain icon, the picture is also enlarged: 100x50 in a 200x200 client gives k =
    // min(2, 4) = 2, so 200x100 placed 50 pixels down. The size tests keep the divisions below
    // from dividing by zero.
    if (GetAttribute(L"keepaspect", &v) && ParseBool(v) && sz.cx > 0 && sz.cy > 0 && !rc.IsRectEmpty()) {
        // Largest rectangle of the picture's shape, centred.
        const double k = std::min(static_cast<double>(rc.Width()) / sz.cx, static_cast<double>(rc.Height()) / sz.cy);
        const int w = static_cast<int>(sz.cx * k + 0.5);
        const int h = static_cast<int>(sz.cy * k + 0.5);
        rc = CRect(rc.left + (rc.Width() - w) / 2, rc.top + (rc.Height() - h) / 2, 0, 0);
        rc.right = rc.left + w;
        rc.bottom = rc.top + h;
    }
    // DrawTiled returns false before painting anything, so falling through to the stretched frame
    // never paints twice.
    if (m_bTile && DrawTiled(rt, *skin, rc)) return;
    skin->DrawByIndex(rt, rc, m_iFrame);
}

bool SImageWnd::DrawTiled(SRenderTarget& rt, const SSkinObjBase& skin, const CRect& rc) const {
    cairo_surface_t* img = skin.GetImage();
    const CSize sz = skin.GetSkinSize();
    if (img == nullptr || sz.cx <= 0 || sz.cy <= 0) return false;
    const auto* list = dynamic_cast<const SSkinImgList*>(&skin);
    const bool vertical = list != nullptr && list->IsVertical();
    const int frame = m_iFrame < skin.GetStates() ? m_iFrame : 0;  // as the skin itself falls back
    // Cuts the frame out of the strip: frame 2 of 16x16 frames is (0, 32, 16, 48) in a vertical
    // list and (32, 0, 48, 16) otherwise.
    const CRect src = vertical ? CRect(0, frame * sz.cy, sz.cx, (frame + 1) * sz.cy)
                               : CRect(frame * sz.cx, 0, (frame + 1) * sz.cx, sz.cy);
    rt.DrawBitmap(img, rc, src, SExpandMode::Tile, skin.GetAlpha());
    return true;
}

}  // namespace SOUI
