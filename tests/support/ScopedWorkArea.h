#pragma once
// Gives maximised windows a fixed work area for one scope; the default answer comes back
// afterwards.

#include "WorkArea.h"

namespace testing_support {

class ScopedWorkArea {
public:
    explicit ScopedWorkArea(RECT area) {
        win32::SetWorkAreaSource([area](HWND) { return area; });
    }
    ~ScopedWorkArea() { win32::SetWorkAreaSource({}); }
    ScopedWorkArea(const ScopedWorkArea&) = delete;
    ScopedWorkArea& operator=(const ScopedWorkArea&) = delete;
};

}  // namespace testing_support
