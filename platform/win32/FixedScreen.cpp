/*
 * Gives a default FixedScreen its only monitor, one rectangle filling both areas.
 */
#include "FixedScreen.h"

namespace win32 {

MonitorDesc FixedScreen::HeadlessMonitor() {
    constexpr RECT kFullHd{0, 0, 1920, 1080};
    return MonitorDesc{kFullHd, kFullHd, kDefaultDpi, true};
}

}  // namespace win32
