/*
 * Holds one shared picture, measures it and paints it. The picture arrives through the src
 * attribute or SetIcon; GetIconSize reads its pixels from the cairo surface, GetIconRect fits that
 * size into the client area, and OnDrawContent paints into the result. Without a picture the size
 * is zero, so the rectangle is empty and painting stops early.
 */
#include "SIconWnd.h"

#include <algorithm>

#include "SApplication.h"
#include "SAttrNames.h"
#include "SKitLog.h"
#include "SRenderTarget.h"

namespace SOUI {

HRESULT SIconWnd::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    if (LowerName(name) != L"src") return SWindow::SetAttribute(name, value, bLoading);
    const SApplication* app = SApplication::getSingletonPtr();
    // A failed load passes null, which also drops the previous picture, so the test below judges
    // only the new value.
    SetIcon(app != nullptr ? app->LoadIcon(value) : nullptr);
    if (m_icon != nullptr) return S_OK;
    SStringW line;
    line.Format(L"icon [%s] does not load", value.c_str());
    KitLog(line);
    return E_FAIL;
}

void SIconWnd::SetIcon(SBitmapPtr icon) {
    if (icon == m_icon) return;
    const CSize old = GetIconSize();
    m_icon = std::move(icon);
    // A new picture of the same size needs only the repaint; layout depends on the content only
    // where a dimension is not specified.
    if (GetIconSize() != old && (!m_layoutParam.width.isSpecified() || !m_layoutParam.height.isSpecified())) {
        RequestRelayout();
    }
    Invalidate();
}

CSize SIconWnd::GetIconSize() const {
    if (m_icon == nullptr) return CSize();
    return CSize(cairo_image_surface_get_width(m_icon.get()), cairo_image_surface_get_height(m_icon.get()));
}

CRect SIconWnd::GetIconRect() const {
    const CSize icon = GetIconSize();
    if (icon.cx <= 0 || icon.cy <= 0) return CRect();
    const CRect rc = GetClientRect();
    // Never larger than the client; the shorter side follows the picture's proportions.
    CSize size = icon;
    if (size.cx > rc.Width() || size.cy > rc.Height()) {
        // The smaller ratio keeps both sides inside: a 64x32 picture in a 48x48 client gets
        // min(0.75, 1.5) = 0.75, becomes 48x24 and starts 12 pixels down.
        const double scale = std::min(static_cast<double>(rc.Width()) / icon.cx, static_cast<double>(rc.Height()) / icon.cy);
        size = CSize(static_cast<int>(icon.cx * scale + 0.5), static_cast<int>(icon.cy * scale + 0.5));
    }
    const int left = rc.left + (rc.Width() - size.cx) / 2;
    const int top = rc.top + (rc.Height() - size.cy) / 2;
    return CRect(left, top, left + size.cx, top + size.cy);
}

CSize SIconWnd::GetDesiredSize(int /*wid*/, int /*hei*/) { return SizeAroundContent(GetIconSize()); }

void SIconWnd::OnDrawContent(SRenderTarget& rt) {
    const CRect rc = GetIconRect();
    if (rc.IsRectEmpty()) return;
    rt.DrawBitmap(m_icon.get(), rc, CRect(), SExpandMode::Stretch, 0xFF, SFilterLevel::High);
}

}  // namespace SOUI
