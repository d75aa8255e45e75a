#include "DpiQueries.h"

namespace {

constexpr UINT kDefaultDpi = 96;

class DefaultDpiQueries : public IDpiQueries {
public:
    int GetDeviceCapsDpi(HWND /*hwnd*/) const override { return static_cast<int>(kDefaultDpi); }
    bool GetDpiForMonitor(HWND /*hwnd*/, UINT* dpiX) const override {
        if (dpiX == nullptr) return false;
        *dpiX = kDefaultDpi;
        return true;
    }
    bool GetDpiForWindow(HWND /*hwnd*/, UINT* dpi) const override {
        if (dpi == nullptr) return false;
        *dpi = kDefaultDpi;
        return true;
    }
};

std::unique_ptr<IDpiQueries>& Slot() {
    static std::unique_ptr<IDpiQueries> queries = std::make_unique<DefaultDpiQueries>();
    return queries;
}

}  // namespace

const IDpiQueries& GetDpiQueries() { return *Slot(); }

void SetDpiQueriesForTesting(std::unique_ptr<IDpiQueries> queries) {
    Slot() = queries ? std::move(queries) : std::make_unique<DefaultDpiQueries>();
}
