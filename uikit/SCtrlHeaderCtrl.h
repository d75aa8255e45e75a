#pragma once
// The header of every list of the program ("ctrlheader"). With "matchParent" 1 it fits its
// columns to its own width: each keeps its declared width and the free width is shared among
// the weighted columns by weight; the user cannot resize them. Draws a divider skin between columns.

#include <vector>

#include "SFittingHeaderCtrl.h"

namespace SOUI {

class SCtrlHeaderCtrl : public SFittingHeaderCtrl {
    SOUI_CLASS_NAME(SCtrlHeaderCtrl, SFittingHeaderCtrl, L"ctrlheader")
public:
    HRESULT SetAttribute(const SStringW& name, const SStringW& value, BOOL bLoading = FALSE) override;
    // False when there is no column; no repaint.
    bool SetFirstItemText(const SStringW& text);
    void FitColumnsToWidth() override;

protected:
    BOOL CreateItems(pugi::xml_node node) override;
    void OnScaleChanged(int scale) override;

private:
    std::vector<int> m_arrDeclared;
    std::vector<int> m_arrWeight;
    bool m_bWeightEx = false;
};

}  // namespace SOUI
