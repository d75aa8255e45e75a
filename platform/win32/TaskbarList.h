#pragma once
// The taskbar button's progress. No Linux taskbar shows one, so the taskbar list records what
// it is told per window; tests read it back.

#include <optional>

#include "ComApi.h"

enum TBPFLAG {
    TBPF_NOPROGRESS = 0x0,
    TBPF_INDETERMINATE = 0x1,
    TBPF_NORMAL = 0x2,
    TBPF_ERROR = 0x4,
    TBPF_PAUSED = 0x8,
};

// {56FDF344-FD6D-11d0-958A-006097C9A090}
inline constexpr CLSID CLSID_TaskbarList{0x56FDF344, 0xFD6D, 0x11d0, {0x95, 0x8A, 0x00, 0x60, 0x97, 0xC9, 0xA0, 0x90}};
// {c43dc798-95d1-4bea-9030-bb99e2983a1a}
inline constexpr IID IID_ITaskbarList4{0xc43dc798, 0x95d1, 0x4bea, {0x90, 0x30, 0xbb, 0x99, 0xe2, 0x98, 0x3a, 0x1a}};

// The calls our code makes on the taskbar list.
struct ITaskbarList4 : IUnknown {
    virtual HRESULT HrInit() = 0;
    // Shows `completed` of `total` on the window's button; a button without progress (or with
    // the indeterminate kind) switches to the normal kind. A dead window: E_INVALIDARG.
    virtual HRESULT SetProgressValue(HWND hwnd, ULONGLONG completed, ULONGLONG total) = 0;
    virtual HRESULT SetProgressState(HWND hwnd, TBPFLAG flags) = 0;

protected:
    ~ITaskbarList4() = default;
};

namespace win32 {

struct TaskbarProgress {
    ULONGLONG completed = 0;
    ULONGLONG total = 0;
    TBPFLAG state = TBPF_NOPROGRESS;
};

// The progress recorded for a living window's button; nullopt when it was never set.
std::optional<TaskbarProgress> GetTaskbarProgress(HWND hwnd);

// The built-in CLSID_TaskbarList: a new recording list.
IUnknown* CreateTaskbarList();

}  // namespace win32
