#pragma once
// The drop-down of a combo box: besides the closing rules of every drop-down, the list keys
// reach the drop-down's focused list wherever they were typed, and Enter ends it with IDOK.
// Made and owned by its combo box; UI thread only.

#include "SDropDownWnd.h"

namespace SOUI {

class SDropDownWnd_ComboBox : public SDropDownWnd {
public:
    using SDropDownWnd::SDropDownWnd;
    BOOL PreTranslateMessage(MSG* pMsg) override;
};

}  // namespace SOUI
