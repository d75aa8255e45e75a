#pragma once
// A screen whose monitors never change: the headless default, and the one tests fill.
// Immutable, so any thread may read it.

#include <vector>

#include "Screen.h"

namespace win32 {

class FixedScreen : public IScreen {
public:
    // One 1920 x 1080 primary monitor at 96 DPI, work area = all of it.
    FixedScreen() : m_monitors{HeadlessMonitor()} {}
    explicit FixedScreen(std::vector<MonitorDesc> monitors) : m_monitors(std::move(monitors)) {}

    std::vector<MonitorDesc> GetMonitors() const override { return m_monitors; }

    static MonitorDesc HeadlessMonitor();

private:
    std::vector<MonitorDesc> m_monitors;
};

}  // namespace win32
