#include "SProgress.h"

#include <algorithm>

#include "SAttrNames.h"

namespace SOUI {

HRESULT SProgress::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    const SStringW n = LowerName(name);
    int v = 0;
    if (n == L"min" || n == L"max" || n == L"value") {
        if (!ParseInt(value, &v)) return E_FAIL;
        if (n == L"min") SetRange(v, std::max(v, m_max));
        if (n == L"max") SetRange(std::min(v, m_min), v);
        if (n == L"value") SetValue(v);
        return S_OK;
    }
    if (n == L"vertical") {
        m_bVertical = ParseBool(value);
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

}  // namespace SOUI
