/*
 * Answers three DPI questions through one replaceable object held in a function-local static. The
 * default object looks up the nearest-monitor and per-window functions by name at run time, so a
 * missing library or entry point becomes a false result. The device-context answer asks for the
 * primary monitor's DPI instead and ignores the window it is given.
 */
#include "DpiQueries.h"

#include <memory>

#include "Module.h"
#include "Screen.h"

namespace {

using GetDpiForMonitorFn = HRESULT (*)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);
using GetDpiForWindowFn = UINT (*)(HWND);

// A library loaded for one query and freed again when it is answered.
struct LibraryCloser {
    void operator()(void* module) const { FreeLibrary(module); }
};
using ScopedLibrary = std::unique_ptr<void, LibraryCloser>;

template <class Fn>
Fn LookUp(const ScopedLibrary& library, LPCSTR name) {
    // A library that failed to load gives a null function, so callers need to test only the
    // function pointer.
    if (!library) return nullptr;
    return reinterpret_cast<Fn>(GetProcAddress(library.get(), name));
}

class SystemDpiQueries : public IDpiQueries {
public:
    int GetDeviceCapsDpi(HWND /*hwnd*/) const override {
        // A window's device context has the system DPI: the primary monitor's.
        UINT dpiX = win32::kDefaultDpi;
        UINT dpiY = win32::kDefaultDpi;
        const HMONITOR primary = MonitorFromWindow(GetDesktopWindow(), MONITOR_DEFAULTTOPRIMARY);
        ::GetDpiForMonitor(primary, MDT_EFFECTIVE_DPI, &dpiX, &dpiY);  // leaves 96 when it fails
        return static_cast<int>(dpiX);
    }

    bool GetDpiForMonitor(HWND hwnd, UINT* dpiX) const override {
        if (dpiX == nullptr) return false;
        // Stays alive until the return value has been computed, so the library is not released
        // while its function is running.
        const ScopedLibrary shcore(LoadLibraryW(L"Shcore.dll"));
        const auto query = LookUp<GetDpiForMonitorFn>(shcore, "GetDpiForMonitor");
        if (query == nullptr) return false;
        // Zeroed so that a failed GetWindowRect still leaves a defined rectangle; the monitor
        // nearest the origin is then asked.
        RECT window{};
        ::GetWindowRect(hwnd, &window);
        UINT dpiY = 0;
        return query(MonitorFromRect(&window, MONITOR_DEFAULTTONEAREST), MDT_EFFECTIVE_DPI, dpiX, &dpiY) == S_OK;
    }

    bool GetDpiForWindow(HWND hwnd, UINT* dpi) const override {
        if (dpi == nullptr) return false;
        const ScopedLibrary user32(LoadLibraryW(L"User32.dll"));
        const auto query = LookUp<GetDpiForWindowFn>(user32, "GetDpiForWindow");
        if (query == nullptr) return false;
        *dpi = query(hwnd);  // 0 for a dead window: 0 percent, which the scale steps lift to 100
        return true;
    }
};

std::unique_ptr<IDpiQueries>& Slot() {
    static std::unique_ptr<IDpiQueries> queries = std::make_unique<SystemDpiQueries>();
    return queries;
}

}  // namespace

const IDpiQueries& GetDpiQueries() { return *Slot(); }

void SetDpiQueriesForTesting(std::unique_ptr<IDpiQueries> queries) {
    // Destroys the previous object, so a reference taken earlier from GetDpiQueries must not be
    // used after this.
    Slot() = queries ? std::move(queries) : std::make_unique<SystemDpiQueries>();
}
