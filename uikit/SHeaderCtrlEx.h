#pragma once
// The simpler fitting header ("header2"): with "matchParent" 1 the whole width is shared among
// the columns in proportion to their declared widths. Draws a divider skin between columns.

#include <vector>

#include "HeaderDividers.h"

namespace SOUI {

class SHeaderCtrlEx : public SHeaderCtrl {
    SOUI_CLASS_NAME(SHeaderCtrlEx, SHeaderCtrl, L"header2")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    void FitColumnsToWidth();

protected:
    BOOL CreateItems(pugi::xml_node node) override;
    void DrawItem(SRenderTarget& rt, const CRect& rc, const SHDITEM& item, DWORD state) override;
    void OnRelayout(const CRect& rcWnd) override;

private:
    std::vector<int> m_arrProportion;
    HeaderDividers m_dividers;
};

}  // namespace SOUI
