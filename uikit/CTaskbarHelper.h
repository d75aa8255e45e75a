#pragma once
// Mirrors batch and loading progress on the main window's taskbar button. One process-wide
// instance, made when the main window initialises and ended when it is destroyed; between
// those, GetInstance is null. UI thread only.

#include <memory>

#include "ComObject.h"
#include "TaskbarList.h"

class CTaskbarHelper {
public:
    CTaskbarHelper() = default;
    CTaskbarHelper(const CTaskbarHelper&) = delete;
    CTaskbarHelper& operator=(const CTaskbarHelper&) = delete;

    // The instance, or null before the main window made it and after it ended.
    static CTaskbarHelper* GetInstance();
    // The main window initialised: makes the instance when there is none (and its list), keeps
    // `hwnd` and clears the button's progress.
    static void CreateInstance(HWND hwnd);
    // The main window is destroyed: clears the progress, releases the list and ends the
    // instance. Also the tests' reset.
    static void DestroyInstance();

    // Makes the taskbar list when there is none yet. A list that cannot be made leaves every
    // operation without effect (and is tried again on the next one).
    void Init();
    // `done` of `total` on the button; at or past the total the progress is cleared instead of
    // left full. Nothing before the window is set.
    void SetProgress(int done, int total);
    // No progress on the button. Nothing before the window is set.
    void ClearProgress();

    bool HasTaskbarList() const { return static_cast<bool>(m_pTaskbarList); }
    HWND GetHwnd() const { return m_hWnd; }

private:
    win32::TComPtr<ITaskbarList4> m_pTaskbarList;
    HWND m_hWnd = nullptr;
};
