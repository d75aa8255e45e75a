/*
 * Keeps an icon's name and its size at scale 100, and turns them into a pixel size for each load.
 * Setting src2 fills both fields, and a scale change drops the icon and loads it again from them.
 */
#include "SCtrlIConEx.h"

#include <cmath>

#include "SApplication.h"
#include "SAttrNames.h"
#include "SKitLog.h"

namespace SOUI {

// For example 15 at scale 150 is 22.5 and gives 23.
int SCtrlIConEx::ScaledSize(int baseSize, int scale) {
    return static_cast<int>(std::floor(baseSize * static_cast<double>(scale) / 100.0 + 0.5));
}

HRESULT SCtrlIConEx::SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading) {
    if (LowerName(name) != L"src2") return SIconWnd::SetAttribute(name, value, bLoading);
    return SetSrc2(value);
}

HRESULT SCtrlIConEx::SetSrc2(const SStringW& value) {
    SetIcon(nullptr);
    const int comma = value.Find(L',');
    m_strIconName = comma < 0 ? value : value.Left(comma);
    m_nBaseSize = 0;
    if (m_strIconName.IsEmpty()) return S_OK;
    // Exactly one comma counts as a size; "name,16,16" falls through to the icon's own size.
    const bool twoParts = comma >= 0 && value.Find(L',', comma + 1) < 0;
    int baseSize = 0;
    if (twoParts && ParseInt(value.Mid(comma + 1), &baseSize) && baseSize > 0) {
        m_nBaseSize = baseSize;
        // Name and size stay set when the load fails, so the next scale change tries again.
        return LoadNamedIcon(ScaledSize(baseSize, m_nScale)) ? S_OK : E_FAIL;
    }
    // No usable size: the icon comes at its own size, which stands for this scale's size.
    if (!LoadNamedIcon(0)) return E_FAIL;
    const int scale = m_nScale > 0 ? m_nScale : 100;
    // Converts back to scale 100: a 24 px icon loaded at scale 150 is remembered as 16.
    m_nBaseSize = static_cast<int>(std::floor(GetIconSize().cx * 100.0 / scale + 0.5));
    return S_OK;
}

bool SCtrlIConEx::LoadNamedIcon(int px) {
    const SApplication* app = SApplication::getSingletonPtr();
    SetIcon(app != nullptr ? app->LoadIcon(m_strIconName, px, px) : nullptr);
    if (GetIcon() != nullptr) return true;
    SStringW line;
    line.Format(L"icon [%s] does not load", m_strIconName.c_str());
    KitLog(line);
    return false;
}

void SCtrlIConEx::OnScaleChanged(int scale) {
    if (scale > 0 && scale != m_nScale && !m_strIconName.IsEmpty()) {
        SetIcon(nullptr);
        LoadNamedIcon(ScaledSize(m_nBaseSize, scale));
    }
    SIconWnd::OnScaleChanged(scale);
}

}  // namespace SOUI
