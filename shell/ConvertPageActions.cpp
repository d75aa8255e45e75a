/*
 * Switches a page between its file list and its drop area, mirrors batch progress on the bar, the
 * status line and the taskbar, and turns button clicks into dialogs or posted messages. Picked
 * paths take one route: a picker fills a heap vector and PostToLoad hands it to the main window by
 * message, so loading does not start inside the call. The functions keep no state of their own;
 * they reach the taskbar, the settings and the stack of modal dialogs through shared instances.
 */
#include "ConvertPageActions.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "CDlgModalStack.h"
#include "CTaskbarHelper.h"
#include "ConvertItem.h"
#include "FileOps.h"
#include "GlobalSetting.h"
#include "IModulePart.h"
#include "MissionOutputFolder.h"
#include "OutputNaming.h"
#include "PageHelpers.h"
#include "PathSep.h"
#include "SApplication.h"
#include "SComboBoxEx.h"
#include "SDlgMain.h"
#include "SDlgTipChina.h"
#include "SDlgToastOwn.h"
#include "SProgress.h"
#include "TextConvert.h"
#include "WideFormat.h"

using namespace SOUI;

namespace {

SStringW Tr(const wchar_t* text) { return SApplication::getSingleton().tr(text, L"text"); }

void AddComboItem(SComboBoxEx* combo, const SStringW& text, LPARAM data) {
    if (combo->GetListBox() != nullptr) combo->GetListBox()->AddString(text, -1, data);
}

// The error_code overload does not throw, so a path that cannot be examined counts as missing, as
// does an empty one.
bool FileExists(const std::wstring& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::exists(std::filesystem::path(ToUtf8(path)), error);
}

void PostToLoad(HWND mainWindow, std::unique_ptr<std::vector<std::wstring>> paths, int moduleId) {
    // release() gives the vector up to the message: WPARAM carries the bare pointer, and whoever
    // handles kMsgLoadFiles owns it from here on.
    PostMessageW(mainWindow, SDlgMain::kMsgLoadFiles, reinterpret_cast<WPARAM>(paths.release()), moduleId);
}

}  // namespace

void ShowListOrDropArea(IModulePart& page, const wchar_t* paramPanel, bool hasRows) {
    if (SWindow* w = page.FindChildByName(L"divFileList"); w != nullptr) w->SetVisible(hasRows, TRUE);
    if (SWindow* w = page.FindChildByName(L"btnEmpty"); w != nullptr) w->SetVisible(hasRows, TRUE);
    if (SWindow* w = page.FindChildByName(L"btnDropfile"); w != nullptr) w->SetVisible(!hasRows, TRUE);
    if (SWindow* w = page.FindChildByName(paramPanel); w != nullptr) w->EnableWindow(hasRows, TRUE);
}

void ShowEmptyList(SWindow* dropFile, SWindow* empty, SWindow* fileList, SWindow* paramPanel) {
    if (empty != nullptr) empty->SetVisible(FALSE, TRUE);
    if (fileList != nullptr) fileList->SetVisible(FALSE, TRUE);
    if (dropFile != nullptr) dropFile->SetVisible(TRUE, TRUE);
    if (paramPanel != nullptr) paramPanel->EnableWindow(FALSE, TRUE);
}

std::wstring ListHeaderText(int count) {
    if (count == 0) return Tr(L"   文件名称").c_str();
    // A translation must keep the single %d, which takes the count: 3 gives "   文件名称（3）".
    return win32::FormatW(Tr(L"   文件名称（%d）"), count);
}

void ResetTotalProgress(SProgress* bar, SWindow* status) {
    if (bar != nullptr) bar->SetValue(0);
    if (status != nullptr) status->SetWindowText(Tr(L"无转换任务"));
    // Clears the taskbar unconditionally, whereas ShowTotalProgress spares it while files are
    // loading.
    if (CTaskbarHelper* taskbar = CTaskbarHelper::GetInstance(); taskbar != nullptr) taskbar->ClearProgress();
}

void ShowTotalProgress(SProgress* bar, SWindow* status, const BatchProgress& total, bool loading) {
    if (bar != nullptr) bar->SetValue(total.percent);
    if (status != nullptr) status->SetWindowText(BatchProgressText(total).c_str());
    CTaskbarHelper* taskbar = CTaskbarHelper::GetInstance();
    if (taskbar == nullptr) return;
    // `loading` matters only while no row is active. With active rows the taskbar follows the
    // batch: 1 of 4 finished at 25 percent shows 25 of 100, and 4 of 4 clears it.
    if (total.active == 0) {
        if (!loading) taskbar->ClearProgress();
    } else if (total.finished >= total.active || total.percent >= 100) {
        taskbar->ClearProgress();
    } else {
        taskbar->SetProgress(total.percent, 100);
    }
}

void FillOutputFolderCombo(SComboBoxEx* combo) {
    // The count check makes repeated calls harmless: a filled combo keeps its rows and is not
    // given them twice.
    if (combo == nullptr || combo->GetCount() != 0) return;
    AddComboItem(combo, Tr(L"软件路径"), 0);
    AddComboItem(combo, Tr(L"与源文件目录相同"), 1);
    AddComboItem(combo, Tr(L"自定义目录"), 2);
}

void OpenOutputFolder(HWND owner, const std::wstring& folder) {
    std::wstring target = folder;
    if (GlobalSetting::Instance().doneCreatDir.load()) {
        // One trailing separator of either kind is dropped, so that "out/" and "out" both continue
        // with a single separator before the sub-folder.
        if (!target.empty() && (target.back() == L'/' || target.back() == L'\\')) target.pop_back();
        target += kPathSep;
        target += kProductSubFolder;
        target += kPathSep;
    }
    OpenFolderInExplorer(owner, MakeOutputFolder(SStringW(target.c_str())));
}

void PostPickedFiles(HWND mainWindow, const COMDLG_FILTERSPEC* filters, UINT count, int moduleId) {
    auto paths = std::make_unique<std::vector<std::wstring>>();
    PickFiles(*paths, mainWindow, filters, count);
    // With nothing picked, the vector is freed here by its unique_ptr.
    if (!paths->empty()) PostToLoad(mainWindow, std::move(paths), moduleId);
}

void PostPickedFolders(HWND mainWindow, int moduleId) {
    std::vector<std::wstring> folders;
    PickFolders(folders, mainWindow);
    // The test is on the chosen folders, not on the files found, so a folder without files still
    // posts an empty list.
    if (folders.empty()) return;
    auto paths = std::make_unique<std::vector<std::wstring>>();
    // The walk runs to its end on the calling thread before anything is posted; all folders feed
    // one list and so one message.
    for (const std::wstring& folder : folders) ListFilesRecursive(folder.c_str(), *paths);
    PostToLoad(mainWindow, std::move(paths), moduleId);
}

void ShowUnreadableDropTip() {
    SDlgTipChina tip(Tr(L"提示"), Tr(L"您选择的文件名或文件路径异常，请调整文件名或路径后再试"), L"", L"", Tr(L"确认"),
                     L"");
    tip.DoModal(CDlgModalStack::Instance().GetTopOwner());
}

void SetDropHover(SWindow* dropFile, bool hover) {
    if (dropFile == nullptr) return;
    // The hover state is added only to a visible drop area but removed whatever the visibility, so
    // an area hidden during a drag does not keep the look.
    if (hover && dropFile->IsVisible()) {
        dropFile->ModifyState(WndState_Hover, 0, TRUE);
    } else if (!hover) {
        dropFile->ModifyState(0, WndState_Hover, TRUE);
    }
}

bool AskRemoveAll() {
    SDlgTipChina tip(Tr(L"提示"), Tr(L"是否从列表中移除所有文件？"), L"", L"", Tr(L"确认"), Tr(L"取消"));
    // Only the result 1 counts as consent; any other way out of the dialog leaves the list alone.
    return tip.DoModal(CDlgModalStack::Instance().GetTopOwner()) == 1;
}

bool AskSwitchAway(const std::wstring& targetTitle) {
    SDlgTipChina tip(Tr(L"提示"), Tr(L"确认"), Tr(L"取消"));
    tip.SetCenterText(true);
    // The title is translated here, so callers pass the untranslated text.
    tip.AddText(Tr(L"切换将清空当前列表文件\n是否确认切换至") + Tr(targetTitle.c_str()) + Tr(L"？"));
    return tip.DoModal(CDlgModalStack::Instance().GetTopOwner()) == 1;
}

int RowOfEventSender(EventArgs* pEvt) {
    auto* window = pEvt != nullptr ? sobj_cast<SWindow>(pEvt->sender) : nullptr;
    if (window == nullptr) return -1;
    while (window->GetParent() != nullptr) window = window->GetParent();
    return static_cast<int>(window->GetUserData());
}

void OpenRowOutput(const ConvertItem& item) {
    std::wstring output;
    {
        // The path is copied under the row's lock and used after it is released, so the disk check
        // and the toast do not hold up a thread waiting for the row.
        std::lock_guard<std::mutex> lock(item.itemMutex);
        output = item.outputPath;
    }
    if (FileExists(output)) {
        ShowFileInExplorer(CDlgModalStack::Instance().GetTopOwner(), output.c_str());
    } else {
        SDlgToastOwn::Instance().Show(Tr(L"文件不存在：文件可能被删除/重命名/被移动到其他路径"), L"");
    }
}

bool ConfirmRowRemoval(const ConvertItem& item) {
    const int state = item.missionState.load();
    // Every state other than these two refuses removal, including values the mission enum does not
    // name.
    if (state != MissionNone && state != MissionEnded) {
        SDlgTipChina tip(Tr(L"提示"), Tr(L"正在执行转换操作中！"), Tr(L"请在转换完成后再执行此操作。"), L"", Tr(L"确认"),
                         L"");
        tip.DoModal(CDlgModalStack::Instance().GetTopOwner());
        return false;
    }
    SDlgTipChina ask(Tr(L"提示"), Tr(L"是否从列表中移除该文件？"), L"", L"", Tr(L"确认"), Tr(L"取消"));
    return ask.DoModal(CDlgModalStack::Instance().GetTopOwner()) == 1;
}
