#pragma once
// The program's on/off switch reached its new state (after the slide, when it has one).

#include "SEvents.h"

namespace SOUI {

constexpr int EVT_WB_SELCHANGING = 10001234;

class EventWBSelChanging : public EventArgs {
    SOUI_EVENT_CLASS(EventWBSelChanging, EVT_WB_SELCHANGING, L"on_switch_select_change")
public:
    bool bState = false;
};

}  // namespace SOUI
