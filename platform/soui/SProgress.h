#pragma once
// A progress bar ("progress"): a value clamped to [min, max] ("min", "max", "value",
// "vertical", "showPercent"), the filled part drawn with "posSkin".

#include "SWindow.h"

namespace SOUI {

class SProgress : public SWindow {
    SOUI_CLASS_NAME(SProgress, SWindow, L"progress")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    // Clamps to the range; FALSE when the value did not change.
    BOOL SetValue(int value);
    int GetValue() const { return m_value; }
    // Keeps min <= max; the value is clamped again.
    void SetRange(int nMin, int nMax);
    void GetRange(int* nMin, int* nMax) const;
    bool IsVertical() const { return m_bVertical; }

protected:
    void OnDrawContent(SRenderTarget& rt) override;
    // The "posSkin" skin at the window's scale, null when unset or unknown.
    SSkinObjBase* GetPosSkin() const { return FindSkin(m_strPosSkin); }

    SStringW m_strPosSkin;
    int m_min = 0;
    int m_max = 100;
    int m_value = 0;
    bool m_bVertical = false;
    bool m_bShowPercent = false;
};

}  // namespace SOUI
