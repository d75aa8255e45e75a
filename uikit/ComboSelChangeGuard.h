#pragma once
// Keeps the program's combo box from ending up without a valid item. UI thread only.

#include "SEvents.h"

namespace SOUI {

// Subscribed to "on_combobox_sel_change" of an SComboBoxEx: a new selection that is negative or
// not below the item count selects item 0 instead and gives false; a valid one gives true.
// Other events and senders give false and change nothing.
bool ComboSelChangeGuard(EventArgs* pEvt);

}  // namespace SOUI
