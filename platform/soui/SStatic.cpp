/*
 * Adds wrapping and a width cap to the window's own text sizing and drawing. Both work by
 * adjusting what the base class is given or returns: the text format and the available width.
 */
#include "SStatic.h"

#include <algorithm>

#include "SAttrNames.h"
#include "SRenderTarget.h"

namespace SOUI {

HRESULT SStatic::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    if (LowerName(name) == L"maxwidth") {
        SLayoutSize cap;
        // A failed parse or an unspecified size leaves the previous cap in place.
        if (!cap.Parse(value) || !cap.isSpecified()) return E_FAIL;
        m_maxWidth = cap;
        if (!bLoading) RequestRelayout();
        return S_OK;
    }
    if (LowerName(name) == L"multilines") {
        const bool multi = ParseBool(value);
        if (multi == m_bMultiLines) return S_OK;
        m_bMultiLines = multi;
        if (!bLoading) RequestRelayout();
        Invalidate();
        return S_OK;
    }
    return SWindow::SetAttribute(name, value, bLoading);
}

CSize SStatic::GetDesiredSize(int wid, int hei) {
    if (!m_maxWidth.isSpecified()) return SWindow::GetDesiredSize(wid, hei);
    const int cap = m_maxWidth.toPixelSize(GetScale());
    // A negative width sets no limit, so the cap stands in for it.
    const CSize size = SWindow::GetDesiredSize(wid < 0 ? cap : std::min(wid, cap), hei);
    // Capped again because the base may return more than the width offered.
    return CSize(std::min<int>(size.cx, cap), size.cy);
}

UINT SStatic::GetTextFormat() const {
    const UINT format = SWindow::GetTextFormat();
    return m_bMultiLines ? (format & ~DT_SINGLELINE) | DT_WORDBREAK : format;
}

}  // namespace SOUI
