#pragma once
// The simpler fitting header ("header2"): with "matchParent" 1 the whole width is shared among
// the columns in proportion to their declared widths. Draws a divider skin between columns.

#include <vector>

#include "SFittingHeaderCtrl.h"

namespace SOUI {

class SHeaderCtrlEx : public SFittingHeaderCtrl {
    SOUI_CLASS_NAME(SHeaderCtrlEx, SFittingHeaderCtrl, L"header2")
public:
    void FitColumnsToWidth() override;

protected:
    BOOL CreateItems(pugi::xml_node node) override;

private:
    std::vector<int> m_arrProportion;
};

}  // namespace SOUI
