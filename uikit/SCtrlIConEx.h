#pragma once
// The program's icon ("iconex"): an icon named with its size at scale 100 ("src2",
// "TYPE:name,size") that is loaded again at the new pixel size whenever the display scale
// changes, so it stays sharp. "src" loads an icon at its own size and remembers nothing.
// Owned by its parent window; UI thread only.

#include "SIconWnd.h"

namespace SOUI {

class SCtrlIConEx : public SIconWnd {
    SOUI_CLASS_NAME(SCtrlIConEx, SIconWnd, L"iconex")
public:
    // "src2": E_FAIL, with no icon left, when the name does not load; an empty value removes
    // the icon and forgets the name. Other attributes are the icon widget's.
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;

    int GetBaseSize() const { return m_nBaseSize; }
    SStringW GetIconName() const { return m_strIconName; }
    // The pixel size of `baseSize` at `scale` percent, rounded half up.
    static int ScaledSize(int baseSize, int scale);

protected:
    void OnScaleChanged(int scale) override;

private:
    HRESULT SetSrc2(const SStringW& value);
    // Loads the remembered name at `px` x `px` (0: the icon's own size); false when it fails.
    bool LoadNamedIcon(int px);

    int m_nBaseSize = 0;
    SStringW m_strIconName;
};

}  // namespace SOUI
