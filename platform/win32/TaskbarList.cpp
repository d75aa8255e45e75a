/*
 * Keeps one process-wide table of progress values per window and offers it through a COM object
 * and a read function. Changes from any list object go through ChangeButton, which checks the
 * window, takes the table's lock and applies a small lambda to the entry. GetTaskbarProgress reads
 * under the same lock and returns a copy.
 */
#include "TaskbarList.h"

#include <map>
#include <mutex>

#include "ComObject.h"

namespace {

// The button states are the shell's, not a list's: every list sees the same ones.
struct ButtonRecords {
    std::mutex mutex;
    std::map<HWND, win32::TaskbarProgress> buttons;
};

ButtonRecords& Records() {
    // Allocated once and never deleted, so the table stays usable while other statics are being
    // destroyed.
    static ButtonRecords* const records = new ButtonRecords();
    return *records;
}

template <class Change>
HRESULT ChangeButton(HWND hwnd, Change change) {
    if (!IsWindow(hwnd)) return E_INVALIDARG;
    ButtonRecords& records = Records();
    std::lock_guard<std::mutex> lock(records.mutex);
    // Dead windows' buttons go as others change, so the table stays as small as the living set.
    std::erase_if(records.buttons, [](const auto& entry) { return !IsWindow(entry.first); });
    // A window without an entry gets a default one here: 0 of 0, TBPF_NOPROGRESS.
    change(records.buttons[hwnd]);
    return S_OK;
}

class CTaskbarListRecorder : public win32::TComObject<ITaskbarList4> {
public:
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return QueryFor(riid, ppv, {IID_ITaskbarList4}); }
    HRESULT HrInit() override { return S_OK; }
    HRESULT SetProgressValue(HWND hwnd, ULONGLONG completed, ULONGLONG total) override {
        return ChangeButton(hwnd, [&](win32::TaskbarProgress& button) {
            button.completed = completed;
            button.total = total;
            // An error or paused state survives a new value; only the two kinds without a measured
            // value switch.
            if (button.state == TBPF_NOPROGRESS || button.state == TBPF_INDETERMINATE) button.state = TBPF_NORMAL;
        });
    }
    HRESULT SetProgressState(HWND hwnd, TBPFLAG flags) override {
        return ChangeButton(hwnd, [&](win32::TaskbarProgress& button) { button.state = flags; });
    }
};

}  // namespace

namespace win32 {

std::optional<TaskbarProgress> GetTaskbarProgress(HWND hwnd) {
    // A dead window's entry stays in the table until the next change, so liveness is checked here
    // too.
    if (!IsWindow(hwnd)) return std::nullopt;
    ButtonRecords& records = Records();
    std::lock_guard<std::mutex> lock(records.mutex);
    const auto it = records.buttons.find(hwnd);
    if (it == records.buttons.end()) return std::nullopt;
    return it->second;
}

IUnknown* CreateTaskbarList() { return new CTaskbarListRecorder(); }

}  // namespace win32
