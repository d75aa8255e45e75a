/*
 * Turns a window's DPI into a percent: the system version selects a query, and its answer is
 * scaled by 100 / 96 with the fraction dropped. Lowering the result to a kit step is a separate
 * call.
 */
#include "WindowScale.h"

#include "DpiQueries.h"
#include "VersionInfo.h"

namespace {

constexpr int kScaleSteps[] = {100, 125, 150, 175, 200, 225, 250, 275, 300};

}  // namespace

ScaleDpiSource ScaleDpiSourceFor(DWORD major, DWORD minor, DWORD build) {
    if (major < 6) return ScaleDpiSource::Fixed100;
    if (major == 6 && minor == 0) return ScaleDpiSource::Fixed100;
    if (major == 6 && minor == 1) return build < 7600 ? ScaleDpiSource::Fixed100 : ScaleDpiSource::DeviceCaps;
    if (major == 6 && minor == 2) return ScaleDpiSource::DeviceCaps;
    // Version 6.3 ends here; 10.0.14393 ends at the next test, and 10.0.15063 falls through to
    // WindowDpi.
    if (major < 10) return ScaleDpiSource::MonitorDpi;
    if (major == 10 && minor == 0 && build < 14955) return ScaleDpiSource::MonitorDpi;
    return ScaleDpiSource::WindowDpi;
}

int GetWindowScalePercent(HWND hwnd) {
    // The version stands where the file version of "ntdll.dll" is read on Windows.
    OSVERSIONINFOEXW version;
    // A zeroed version has major 0, which selects Fixed100.
    if (!GetPlatformInfo().GetVersion(version)) version = OSVERSIONINFOEXW{};
    const IDpiQueries& queries = GetDpiQueries();
    switch (ScaleDpiSourceFor(version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber)) {
    case ScaleDpiSource::Fixed100:
        return 100;
    case ScaleDpiSource::DeviceCaps:
        return queries.GetDeviceCapsDpi(hwnd) * 100 / 96;
    case ScaleDpiSource::MonitorDpi: {
        UINT dpi = 0;
        if (!queries.GetDpiForMonitor(hwnd, &dpi)) return 100;
        return static_cast<int>(dpi * 100u / 96u);
    }
    case ScaleDpiSource::WindowDpi: {
        UINT dpi = 0;
        if (!queries.GetDpiForWindow(hwnd, &dpi)) return 100;
        return static_cast<int>(dpi * 100u / 96u);
    }
    }
    return 100;
}

int NormalizeScalePercent(int percent) {
    int result = kScaleSteps[0];
    for (int step : kScaleSteps) {
        // The steps ascend, so the last one not above the percent wins: 160 passes 100, 125 and
        // 150 and gives 150, while 90 passes none and keeps 100.
        if (percent >= step) result = step;
    }
    return result;
}
