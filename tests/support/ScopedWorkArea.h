#pragma once
// Gives maximised windows a fixed work area for one scope: one primary monitor of the usual
// size whose work area is `area`. The headless screen comes back afterwards.

#include "ScopedScreen.h"

namespace testing_support {

class ScopedWorkArea {
public:
    explicit ScopedWorkArea(RECT area) : m_screen({win32::MonitorDesc{kPrimaryRect, area, kPrimaryDpi, true}}) {}

private:
    ScopedScreen m_screen;
};

}  // namespace testing_support
