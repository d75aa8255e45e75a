/*
 * Carries out the list actions of the feature pages, from refreshing the widgets to asking before
 * rows go. Picked files and folders end up in one heap-allocated path list that is posted to the
 * main window, while a drop is passed to it by a direct call once the page is idle. The boxes here
 * are modal over the modal stack's top owner, so a call that opens one returns only after the user
 * has answered.
 */
#include "PageActions.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "CDlgModalStack.h"
#include "FileOps.h"
#include "PageHelpers.h"
#include "SApplication.h"
#include "SCtrlHeaderCtrl.h"
#include "SDlgMain.h"
#include "SDlgTipChina.h"
#include "SDlgToastOwn.h"
#include "SWindow.h"
#include "TextConvert.h"
#include "WideFormat.h"

using namespace SOUI;

namespace {

SStringW Tr(const wchar_t* text) { return SApplication::getSingleton().tr(text, L"text"); }

bool AskOkCancel(const SStringW& text) {
    SDlgTipChina tip(Tr(L"提示"), text, L"", L"", Tr(L"确认"), Tr(L"取消"));
    // Only the result 1 counts as consent; whatever else DoModal returns leaves the list as it is.
    return tip.DoModal(CDlgModalStack::Instance().GetTopOwner()) == 1;
}

void PostLoad(HWND mainWindow, std::unique_ptr<std::vector<std::wstring>> paths, int moduleId) {
    // PostMessageW returns before the message is handled, so the list cannot live on this stack.
    // Ownership goes with the pointer in WPARAM, and the handler of kMsgLoadFiles has to free it.
    PostMessageW(mainWindow, SDlgMain::kMsgLoadFiles, reinterpret_cast<WPARAM>(paths.release()), moduleId);
}

}  // namespace

void ShowListState(const ListStateWidgets& widgets, bool hasRows) {
    if (widgets.fileList != nullptr) widgets.fileList->SetVisible(hasRows, TRUE);
    if (widgets.empty != nullptr) widgets.empty->SetVisible(hasRows, TRUE);
    if (widgets.dropFile != nullptr) widgets.dropFile->SetVisible(!hasRows, TRUE);
    if (widgets.rightPanel != nullptr) widgets.rightPanel->EnableWindow(hasRows, TRUE);
}

std::wstring ListHeaderText(int count) {
    if (count == 0) return Tr(L"   文件名称").c_str();
    // The text is translated before the number is filled in, so a translation has to keep the %d.
    // A count of 3 gives "   文件名称（3）".
    return win32::FormatW(Tr(L"   文件名称（%d）"), count);
}

void SetListHeaderText(const ListStateWidgets& widgets, int count) {
    if (widgets.header != nullptr) widgets.header->SetFirstItemText(ListHeaderText(count).c_str());
}

int RowOfSender(EventArgs* pEvt) {
    auto* window = pEvt != nullptr ? sobj_cast<SWindow>(pEvt->sender) : nullptr;
    // Climbs to the ancestor that has no parent and reads the row from its user data, so the
    // button may sit at any depth in the row. A missing event or a sender that is not a window
    // gives -1.
    if (window == nullptr) return -1;
    while (window->GetParent() != nullptr) window = window->GetParent();
    return static_cast<int>(window->GetUserData());
}

void ShowBusyTip() {
    SDlgTipChina tip(Tr(L"提示"), Tr(L"正在执行转换操作中！"), Tr(L"请在转换完成后再执行此操作。"), L"", Tr(L"确认"),
                     L"");
    tip.DoModal(CDlgModalStack::Instance().GetTopOwner());
}

bool AskRemoveRow() { return AskOkCancel(Tr(L"是否从列表中移除该文件？")); }

bool AskRemoveAll() { return AskOkCancel(Tr(L"是否从列表中移除所有文件？")); }

bool AskSwitchClearsList(const std::wstring& targetTitle) {
    SDlgTipChina tip(Tr(L"提示"), Tr(L"确认"), Tr(L"取消"));
    tip.SetCenterText(true);
    // The title is looked up by itself and set between two translated pieces, so it needs its own
    // translation entry.
    tip.AddText(Tr(L"切换将清空当前列表文件\n是否确认切换至") + Tr(targetTitle.c_str()) + Tr(L"？"));
    return tip.DoModal(CDlgModalStack::Instance().GetTopOwner()) == 1;
}

bool PostPickedFiles(HWND mainWindow, const COMDLG_FILTERSPEC* filters, UINT count, int moduleId) {
    auto paths = std::make_unique<std::vector<std::wstring>>();
    PickFiles(*paths, mainWindow, filters, count);
    // Success is judged by the list and not by the picker's result, so a cancelled dialog ends
    // here.
    if (paths->empty()) return false;
    PostLoad(mainWindow, std::move(paths), moduleId);
    return true;
}

bool PostPickedFolders(HWND mainWindow, int moduleId) {
    std::vector<std::wstring> folders;
    PickFolders(folders, mainWindow);
    if (folders.empty()) return false;
    auto paths = std::make_unique<std::vector<std::wstring>>();
    // The files of all chosen folders are gathered in one list, so the loader gets a single
    // message however many folders were picked.
    for (const std::wstring& folder : folders) ListFilesRecursive(folder.c_str(), *paths);
    PostLoad(mainWindow, std::move(paths), moduleId);
    return true;
}

void LoadPageDrop(SDlgMain* mainWindow, HDROP hDrop, int moduleId, bool batchRunning, int runningCount) {
    if (hDrop == nullptr) {
        SDlgTipChina tip(Tr(L"提示"), Tr(L"您选择的文件名或文件路径异常，请调整文件名或路径后再试"), L"", L"",
                         Tr(L"确认"), L"");
        tip.DoModal(CDlgModalStack::Instance().GetTopOwner());
        return;
    }
    // With workers allowed, only a running batch blocks the drop: runningCount 3 without a batch
    // still goes on to the load.
    if (!CheckConvertIdle(batchRunning, runningCount, true)) return;
    if (mainWindow != nullptr) mainWindow->LoadDroppedFiles(hDrop, moduleId);
}

void SetDropHover(SWindow* dropButton, bool hover) {
    if (dropButton == nullptr) return;
    // The hover is removed without looking at visibility, so an area hidden during the drag does
    // not keep it.
    if (!hover) {
        dropButton->ModifyState(0, WndState_Hover, TRUE);
    } else if (dropButton->IsVisible()) {
        dropButton->ModifyState(WndState_Hover, 0, TRUE);
    }
}

void OpenOutputOrToast(HWND owner, const std::wstring& output) {
    std::error_code error;
    // The error_code overload does not throw; a path that cannot be examined counts as gone and
    // leads to the toast.
    if (output.empty() || !std::filesystem::exists(std::filesystem::path(ToUtf8(output)), error)) {
        SDlgToastOwn::Instance().Show(Tr(L"文件不存在：文件可能被删除/重命名/被移动到其他路径"), L"");
        return;
    }
    ShowFileInExplorer(owner, output.c_str());
}
