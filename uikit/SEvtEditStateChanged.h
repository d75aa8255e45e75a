#pragma once
// An extended edit started (bEditing true) or ended (false) its editing state.

#include "SEvents.h"

namespace SOUI {

constexpr int EVT_EDIT_STATE_CHANGED = 10000011;

class SEvtEditStateChanged : public EventArgs {
    SOUI_EVENT_CLASS(SEvtEditStateChanged, EVT_EDIT_STATE_CHANGED, L"on_richedit_edit_end")
public:
    bool bEditing = false;
};

}  // namespace SOUI
