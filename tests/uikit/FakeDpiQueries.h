#pragma once
// DPI answers for tests: each query answers its own DPI, or fails when that DPI is empty.

#include <optional>

#include "DpiQueries.h"

namespace uikit_testing {

class FakeDpiQueries : public IDpiQueries {
public:
    // Every query answers `dpi`.
    explicit FakeDpiQueries(UINT dpi) : m_caps(static_cast<int>(dpi)), m_monitor(dpi), m_window(dpi) {}
    FakeDpiQueries(int caps, std::optional<UINT> monitor, std::optional<UINT> window)
        : m_caps(caps), m_monitor(monitor), m_window(window) {}

    int GetDeviceCapsDpi(HWND) const override { return m_caps; }
    bool GetDpiForMonitor(HWND, UINT* dpi) const override { return Answer(m_monitor, dpi); }
    bool GetDpiForWindow(HWND, UINT* dpi) const override { return Answer(m_window, dpi); }

private:
    static bool Answer(const std::optional<UINT>& value, UINT* dpi) {
        if (!value) return false;
        *dpi = *value;
        return true;
    }

    int m_caps;
    std::optional<UINT> m_monitor;
    std::optional<UINT> m_window;
};

}  // namespace uikit_testing
