/*
 * Keeps an integer value within a range and paints the filled share of it as a bar, growing
 * rightwards or, when vertical, upwards from the bottom. Attributes go through the same range and
 * value setters as code does, so the clamping holds on both routes. A value is clamped to the
 * range of that moment, so the range needs to be set before the value. Painting reads this state
 * and derives the fill ratio afresh.
 */
#include "SProgress.h"

#include <algorithm>

#include "SAttrNames.h"
#include "SButton.h"
#include "SRenderTarget.h"
#include "SSkinObjBase.h"

namespace SOUI {

HRESULT SProgress::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    const SStringW n = LowerName(name);
    int v = 0;
    if (n == L"min" || n == L"max" || n == L"value") {
        if (!ParseInt(value, &v)) return E_FAIL;
        // Raising min above max takes max along: 150 against 0..100 gives 150..150, where SetRange
        // alone would swap the ends to 100..150.
        if (n == L"min") SetRange(v, std::max(v, m_max));
        if (n == L"max") SetRange(std::min(v, m_min), v);
        if (n == L"value") SetValue(v);
        return S_OK;
    }
    if (n == L"vertical") {
        m_bVertical = ParseBool(value);
        return S_OK;
    }
    if (n == L"posskin") {
        m_strPosSkin = value;
        Invalidate();
        return S_OK;
    }
    if (n == L"showpercent") {
        m_bShowPercent = ParseBool(value);
        return S_OK;
    }
    return SWindow::SetAttribute(name, value, bLoading);
}

BOOL SProgress::SetValue(int value) {
    const int v = std::clamp(value, m_min, m_max);
    if (v == m_value) return FALSE;
    m_value = v;
    Invalidate();
    return TRUE;
}

void SProgress::SetRange(int nMin, int nMax) {
    m_min = std::min(nMin, nMax);
    m_max = std::max(nMin, nMax);
    m_value = std::clamp(m_value, m_min, m_max);
    Invalidate();
}

void SProgress::GetRange(int* nMin, int* nMax) const {
    if (nMin != nullptr) *nMin = m_min;
    if (nMax != nullptr) *nMax = m_max;
}


void SProgress::OnDrawContent(SRenderTarget& rt) {
    const CRect rc = GetClientRect();
    SSkinObjBase* pos = GetPosSkin();
    const SStringW bkName = GetBkgndSkinName();
    if (bkName.IsEmpty()) {
        COLORREF cr = 0;
        // The height-based radius suits vertical bars too, because the round rectangle path limits
        // it to half the shorter side.
        if (!GetColorAttr(L"colorbkgnd", &cr)) rt.FillRoundRect(rc, rc.Height() / 2, RGBA(0xE4, 0xE7, 0xEB, 0xFF));
    }
    const int range = m_max - m_min;
    // Also guards the division below against a zero range.
    if (range <= 0 || m_value <= m_min) return;
    CRect rcPos = rc;
    const double ratio = static_cast<double>(m_value - m_min) / range;
    if (m_bVertical) {
        // Adding 0.5 rounds to the nearest pixel: 25 in 0..100 on a height of 210 fills 53 pixels.
        rcPos.top = rc.bottom - static_cast<int>(rc.Height() * ratio + 0.5);
    } else {
        rcPos.right = rc.left + static_cast<int>(rc.Width() * ratio + 0.5);
    }
    if (pos != nullptr) {
        pos->DrawByState(rt, rcPos, WndState_Normal);
    } else {
        rt.FillRoundRect(rcPos, (m_bVertical ? rc.Width() : rc.Height()) / 2, SButton::kAccentColor);
    }
    if (m_bShowPercent) {
        const SStringW text(std::to_wstring(static_cast<int>(ratio * 100 + 0.5)) + L"%");
        CRect rcText = rc;
        rt.DrawText(text, &rcText, DT_CENTER | DT_VCENTER | DT_SINGLELINE, GetFontPx(), GetTextColor());
    }
}

}  // namespace SOUI
