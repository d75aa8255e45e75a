#pragma once
// The program's combo box changed its selection through its drop-down list: the previous and
// the new item. Fired after the selection changed.

#include "SEvents.h"

namespace SOUI {

constexpr int EVT_CB_SELCHANGING = 10001010;

class EventCBSelChanging : public EventArgs {
    SOUI_EVENT_CLASS(EventCBSelChanging, EVT_CB_SELCHANGING, L"on_combobox_sel_changing")
public:
    int nOldSel = -1;
    int nNewSel = -1;
};

}  // namespace SOUI
