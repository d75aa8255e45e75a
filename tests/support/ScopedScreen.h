#pragma once
// Installs a screen of given monitors for one test and puts the headless one back afterwards.
// SideBySide() is the pair most screen tests use: a secondary monitor listed first (so "first"
// and "primary" differ), right of the primary, with a dock on its left edge and another DPI.

#include <memory>
#include <utility>
#include <vector>

#include "FixedScreen.h"

namespace testing_support {

inline constexpr RECT kPrimaryRect{0, 0, 1920, 1080};
inline constexpr RECT kPrimaryWork{0, 0, 1920, 1040};  // a panel along the bottom
inline constexpr UINT kPrimaryDpi = 96;
inline constexpr RECT kSideRect{1920, 0, 3200, 1024};
inline constexpr RECT kSideWork{1970, 0, 3200, 1024};  // a dock along the left edge
inline constexpr UINT kSideDpi = 144;

class ScopedScreen {
public:
    explicit ScopedScreen(std::vector<win32::MonitorDesc> monitors) {
        win32::SetScreen(std::make_shared<win32::FixedScreen>(std::move(monitors)));
    }
    ~ScopedScreen() { win32::SetScreen(nullptr); }
    ScopedScreen(const ScopedScreen&) = delete;
    ScopedScreen& operator=(const ScopedScreen&) = delete;

    static std::vector<win32::MonitorDesc> SideBySide(UINT primaryDpi = kPrimaryDpi) {
        return {win32::MonitorDesc{kSideRect, kSideWork, kSideDpi, false},
                win32::MonitorDesc{kPrimaryRect, kPrimaryWork, primaryDpi, true}};
    }
};

}  // namespace testing_support
