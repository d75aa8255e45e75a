#pragma once
// A spacer for boxes ("stretch"): no size of its own and weight 1, so it takes the space the
// other children leave.

#include "SWindow.h"

namespace SOUI {

class SStretch : public SWindow {
    SOUI_CLASS_NAME(SStretch, SWindow, L"stretch")
public:
    SStretch();
};

}  // namespace SOUI
