#pragma once
// What the feature pages share instead of each having its own: the idle check before an
// action, the multi-select file and folder pickers, and the two threads that take the busy
// mask (1035/1036) off again.

#include <atomic>
#include <string>
#include <vector>

#include "FileDialog.h"

namespace SOUI {
class SWindow;
}

// True when the page may go on: no whole-list run and, unless `allowWorkers`, no single row
// converting. Otherwise tells the user and returns false. UI thread.
bool CheckConvertIdle(bool batchRunning, int runningCount, bool allowWorkers);

// Multi-select pickers over `owner`, on the modal stack while shown: the chosen file-system paths
// are appended to `out` in the dialog's order (a folder without its trailing separator) and S_OK
// returned. Cancelled, recalled or no dialog: HRESULT_FROM_WIN32_CANCELLED and `out` unchanged.
// No filters: every file. UI thread.
HRESULT PickFiles(std::vector<std::wstring>& out, HWND owner, const COMDLG_FILTERSPEC* filters, UINT count);
HRESULT PickFolders(std::vector<std::wstring>& out, HWND owner);

// Thread bodies, started detached after the page posted 1035. The first waits until
// `runningCount` (its mission manager's, which lives as long as the page, i.e. until the process
// ends) is 0, looking every 20 ms; the second sleeps one second. Both then post 1036 to the
// main window.
void WaitWorkersThenUnmask(const std::atomic<int>* runningCount);
void UnmaskAfterOneSecond();

// Enables or disables the windows `panel` holds, all but `keep` and the windows holding it: a
// page's settings lock while its start/cancel button stays usable. Only the outermost such
// windows are switched; what they hold keeps its own state. Either may be null. UI thread.
void EnableAllBut(SOUI::SWindow* panel, SOUI::SWindow* keep, bool enable);
