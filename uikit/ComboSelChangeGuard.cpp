/*
 * Checks a combo box's new selection against its item count: with 3 items, 0 to 2 pass, while -1
 * and 3 select item 0.
 */
#include "ComboSelChangeGuard.h"

#include "SComboBoxEx.h"

namespace SOUI {

bool ComboSelChangeGuard(EventArgs* pEvt) {
    auto* evt = sobj_cast<EventCBSelChange>(pEvt);
    SComboBoxEx* combo = evt != nullptr ? sobj_cast<SComboBoxEx>(evt->sender) : nullptr;
    if (combo == nullptr) return false;
    if (evt->nCurSel >= 0 && evt->nCurSel < combo->GetCount()) return true;
    combo->SetCurSel(0);
    return false;
}

}  // namespace SOUI
