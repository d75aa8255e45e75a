/*
 * Holds what the pages share around a conversion: the idle check, the file and folder pickers, and
 * the masking helpers. Both pickers run through one routine and differ only in their option flags.
 * The two unmask functions block their calling thread and then post kMsgHideMask, so they belong
 * on a thread other than the UI thread.
 */
#include "PageHelpers.h"

#include <chrono>
#include <thread>

#include "CDlgFileSel.h"
#include "CDlgModalStack.h"
#include "MainWindowHandle.h"
#include "SApplication.h"
#include "SDlgMain.h"
#include "SDlgTipChina.h"
#include "SWindow.h"

using namespace SOUI;

namespace {

constexpr FILEOPENDIALOGOPTIONS kPickFilesOptions =
    FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM | FOS_ALLOWMULTISELECT | FOS_FILEMUSTEXIST;
constexpr COMDLG_FILTERSPEC kAllFiles = {L"All File Suport(*.*)", L"*.*"};

// What CDlgFileSel::DoModal answers when nothing was chosen: cancelled, recalled or no dialog.
constexpr int kChooserCancelled = 100;

// The chooser stands on the modal stack while shown, as every dialog does: a launch handed over
// meanwhile waits until it closes, and a recall closes it.
HRESULT Pick(std::vector<std::wstring>& out, HWND owner, FILEOPENDIALOGOPTIONS options,
             const COMDLG_FILTERSPEC* filters, UINT count) {
    CDlgFileSel chooser;
    chooser.SetOptions(options);
    // Filters apply to files only, which is why PickFolders can pass null and 0. A file picker
    // without filters falls back to a single one for all files.
    if (!(options & FOS_PICKFOLDERS)) {
        if (filters == nullptr || count == 0) {
            filters = &kAllFiles;
            count = 1;
        }
        for (UINT i = 0; i < count; ++i) chooser.AddFilter(filters[i].pszName, filters[i].pszSpec);
    }
    if (chooser.DoModal(owner) == kChooserCancelled) return HRESULT_FROM_WIN32_CANCELLED;
    const std::vector<std::wstring>& chosen = chooser.GetResults();
    // Results are appended, so entries already in the list stay, and a cancelled dialog leaves it
    // untouched.
    out.insert(out.end(), chosen.begin(), chosen.end());
    return S_OK;
}

}  // namespace

bool CheckConvertIdle(bool batchRunning, int runningCount, bool allowWorkers) {
    // With no batch and runningCount 2, the answer is true if workers are allowed; otherwise the
    // tip is shown and the answer is false.
    if (!batchRunning && (allowWorkers || runningCount == 0)) return true;
    SDlgTipChina tip(Tr(L"提示"), Tr(L"正在执行转换操作中！"), Tr(L"请在转换完成后再执行此操作。"), L"", Tr(L"确认"),
                     L"");
    tip.DoModal(CDlgModalStack::Instance().GetTopOwner());
    return false;
}

HRESULT PickFiles(std::vector<std::wstring>& out, HWND owner, const COMDLG_FILTERSPEC* filters, UINT count) {
    return Pick(out, owner, kPickFilesOptions, filters, count);
}

HRESULT PickFolders(std::vector<std::wstring>& out, HWND owner) {
    return Pick(out, owner, kPickFilesOptions | FOS_PICKFOLDERS, nullptr, 0);
}

void WaitWorkersThenUnmask(const std::atomic<int>* runningCount) {
    // Polls every 20 ms until the count reads 0; a null counter skips the wait. The counter has to
    // outlive this loop.
    while (runningCount != nullptr && runningCount->load() != 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    PostMessageW(MainWindowHandle(), SDlgMain::kMsgHideMask, 0, 0);
}

void UnmaskAfterOneSecond() {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    PostMessageW(MainWindowHandle(), SDlgMain::kMsgHideMask, 0, 0);
}

void EnableAllBut(SWindow* panel, SWindow* keep, bool enable) {
    if (panel == nullptr) return;
    // Children are numbered from 1, so the loop includes the count itself.
    for (int i = 1; i <= panel->GetChildrenCount(); ++i) {
        SWindow* child = panel->GetChild(i);
        if (child == keep) continue;
        // A child that contains the kept window is entered rather than switched, because disabling
        // it would take the kept window with it. Its other children are still switched, and its
        // own state stays as it was.
        if (keep != nullptr && keep->IsDescendant(child)) {
            EnableAllBut(child, keep, enable);
            continue;
        }
        child->EnableWindow(enable ? TRUE : FALSE, TRUE);
    }
}
