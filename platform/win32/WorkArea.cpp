#include "WorkArea.h"

#include <mutex>
#include <utility>

namespace win32 {

namespace {

struct WorkAreaState {
    std::mutex mutex;
    WorkAreaSource source;
};

WorkAreaState& State() {
    static WorkAreaState* const state = new WorkAreaState();
    return *state;
}

}  // namespace

RECT WorkAreaFor(HWND hwnd) {
    WorkAreaSource source;
    {
        std::lock_guard<std::mutex> lock(State().mutex);
        source = State().source;
    }
    // Called outside the lock: a source may look windows up or ask the display.
    if (source) {
        const RECT rc = source(hwnd);
        if (rc.right > rc.left && rc.bottom > rc.top) return rc;
    }
    RECT desktop{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    return desktop;
}

void SetWorkAreaSource(WorkAreaSource source) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().source = std::move(source);
}

}  // namespace win32
