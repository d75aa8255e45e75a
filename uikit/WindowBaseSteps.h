#pragma once
// The message steps both window bases share: the minimum-size rule at WM_DISPLAYCHANGE and the
// fan-out of WM_COPYDATA, WM_COMMAND, WM_TIMER and messages from WM_USER on to the parts.

#include "PartWindowList.h"
#include "SHostWnd.h"

namespace SOUI {

// True when the message is finished (lResult set); false lets it go on to the base maps.
bool RunSharedBaseSteps(SHostWnd& host, const PartWindowList& parts, UINT msg, WPARAM wParam, LPARAM lParam,
                        LRESULT& lResult);

}  // namespace SOUI
