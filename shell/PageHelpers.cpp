#include "PageHelpers.h"

#include <chrono>
#include <thread>

#include "CDlgModalStack.h"
#include "ComObject.h"
#include "IDlgRecall.h"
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

// While a chooser is shown it stands on the modal stack as every dialog does: a launch handed
// over meanwhile waits until it closes, and a recall closes it.
class ModalChooser : public IDlgRecall {
public:
    explicit ModalChooser(IFileOpenDialog* dialog) : m_dialog(dialog) { CDlgModalStack::Instance().Push(this); }
    ~ModalChooser() { CDlgModalStack::Instance().Pop(this); }
    ModalChooser(const ModalChooser&) = delete;
    ModalChooser& operator=(const ModalChooser&) = delete;

    int Recall() override {
        m_dialog->Close(kRecalled);
        return kRecalled;
    }
    // No window of ours: the stack neither recalls it by its window nor makes it an owner.
    HWND GetHwnd() const override { return nullptr; }

private:
    static constexpr int kRecalled = 100;
    IFileOpenDialog* m_dialog;
};

HRESULT Pick(std::vector<std::wstring>& out, HWND owner, FILEOPENDIALOGOPTIONS options,
             const COMDLG_FILTERSPEC* filters, UINT count) {
    win32::TComPtr<IFileOpenDialog> dialog;
    HRESULT hr = CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                                  dialog.PutVoid());
    if (FAILED(hr)) return hr;
    if (!dialog) return E_FAIL;
    FILEOPENDIALOGOPTIONS current = 0;
    if (FAILED(hr = dialog->GetOptions(&current))) return hr;
    if (FAILED(hr = dialog->SetOptions(current | options))) return hr;
    if (!(options & FOS_PICKFOLDERS)) {
        const bool own = filters != nullptr && count > 0;
        if (FAILED(hr = dialog->SetFileTypes(own ? count : 1, own ? filters : &kAllFiles))) return hr;
    }
    {
        const ModalChooser modal(dialog.Get());
        hr = dialog->Show(owner);
    }
    if (FAILED(hr)) return hr;
    win32::TComPtr<IShellItemArray> items;
    if (FAILED(hr = dialog->GetResults(items.Put()))) return hr;
    if (!items) return E_FAIL;
    DWORD n = 0;
    if (FAILED(hr = items->GetCount(&n))) return hr;
    for (DWORD i = 0; i < n; ++i) {
        win32::TComPtr<IShellItem> item;
        if (FAILED(hr = items->GetItemAt(i, item.Put()))) return hr;
        if (!item) return E_FAIL;
        LPWSTR name = nullptr;
        if (FAILED(hr = item->GetDisplayName(SIGDN_FILESYSPATH, &name))) return hr;
        if (name == nullptr) return E_FAIL;
        out.emplace_back(name);
        CoTaskMemFree(name);
    }
    return S_OK;
}

}  // namespace

bool CheckConvertIdle(bool batchRunning, int runningCount, bool allowWorkers) {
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
    for (int i = 1; i <= panel->GetChildrenCount(); ++i) {
        SWindow* child = panel->GetChild(i);
        if (child == keep) continue;
        if (keep != nullptr && keep->IsDescendant(child)) {
            EnableAllBut(child, keep, enable);
            continue;
        }
        child->EnableWindow(enable ? TRUE : FALSE, TRUE);
    }
}
