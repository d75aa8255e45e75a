/*
 * Keeps window attributes in a process-wide table keyed by window and attribute, guarded by one
 * mutex. Setting one checks the arguments, drops entries of windows that are gone and stores the
 * value, which GetRecordedDwmAttribute looks up under the same lock.
 */
#include "DwmApi.h"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

namespace {

struct DwmRecords {
    std::mutex mutex;
    std::map<std::pair<HWND, DWORD>, DWORD> values;
};

DwmRecords& Records() {
    static DwmRecords* const records = new DwmRecords();
    return *records;
}

}  // namespace

HRESULT DwmSetWindowAttribute(HWND hwnd, DWORD attribute, LPCVOID value, DWORD size) {
    if (value == nullptr || size != sizeof(DWORD)) return E_INVALIDARG;
    if (!IsWindow(hwnd)) return E_HANDLE;
    DWORD v = 0;
    // Copied bytewise because the untyped pointer need not be aligned for a DWORD.
    std::memcpy(&v, value, sizeof(v));
    DwmRecords& records = Records();
    std::lock_guard<std::mutex> lock(records.mutex);
    // Dead windows' records go as new ones come, so the table stays as small as the living set.
    std::erase_if(records.values, [](const auto& entry) { return !IsWindow(entry.first.first); });
    records.values[{hwnd, attribute}] = v;
    return S_OK;
}

namespace win32 {

std::optional<DWORD> GetRecordedDwmAttribute(HWND hwnd, DWORD attribute) {
    // A dead window's entry stays until the next set, so the window is checked first.
    if (!IsWindow(hwnd)) return std::nullopt;
    DwmRecords& records = Records();
    std::lock_guard<std::mutex> lock(records.mutex);
    const auto it = records.values.find({hwnd, attribute});
    if (it == records.values.end()) return std::nullopt;
    return it->second;
}

}  // namespace win32
