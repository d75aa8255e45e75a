#include "CiBllMain.h"

#include <memory>
#include <vector>

#include "CDlgModalStack.h"
#include "FileApi.h"
#include "FileOps.h"
#include "GlobalSetting.h"
#include "OutputNaming.h"
#include "PageHelpers.h"
#include "PathSep.h"
#include "SApplication.h"
#include "SDlgMain.h"
#include "SDlgTipChina.h"
#include "SDlgToastOwn.h"
#include "WinUser.h"

using SOUI::SApplication;
using SOUI::SDlgTipChina;
using SOUI::SDlgToastOwn;

namespace {

SStringW Tr(const wchar_t* text) { return SApplication::getSingleton().tr(text, L"text"); }

// Posts a heap list to the main window, which owns it from then on; freed when not posted.
void PostPathList(HWND main, std::unique_ptr<std::vector<std::wstring>> paths) {
    if (main != nullptr && PostMessageW(main, SDlgMain::kMsgLoadFiles, reinterpret_cast<WPARAM>(paths.get()),
                                        CiBllMain::kModuleId)) {
        (void)paths.release();
    }
}

}  // namespace

CiBllMain::CiBllMain() {
    tally.Reset();
    const SStringW ini = GetImgCompressIniPath();
    if (!ini.IsEmpty()) fileArgs.SetFile(ini.str());
    fileArgs.Load();
    fileArgs.working = fileArgs.stored;
}

HWND CiBllMain::MainHwnd() const { return page != nullptr ? page->GetMainHwnd() : nullptr; }

bool CiBllMain::Ask(const wchar_t* line1, const SStringW& line2) {
    SDlgTipChina tip(Tr(L"提示"), Tr(line1), line2, L"", Tr(L"确定"), Tr(L"取消"));
    return tip.DoModal(CDlgModalStack::Instance().GetTopOwner()) == 1;
}

int CiBllMain::RemoveAll() {
    if (!CheckConvertIdle(HasState(BLL_CONVERTING), 0, true)) return 0;
    if (taskMgr.items.Count() == 0) return 1;
    if (!Ask(L"是否从列表中移除所有文件？")) return 1;
    taskMgr.CancelAll(false);
    taskMgr.items.RemoveAllItems();
    if (page != nullptr) {
        page->RefreshList();
        page->SetListVisible(0);
    }
    return 1;
}

int CiBllMain::AddFiles() {
    if (!CheckConvertIdle(HasState(BLL_CONVERTING), 0, true)) return 0;
    auto paths = std::make_unique<std::vector<std::wstring>>();
    if (!taskMgr.ShowAddImagesDialog(MainHwnd(), *paths)) return 0;
    PostPathList(MainHwnd(), std::move(paths));
    return 1;
}

int CiBllMain::AddFolder() {
    if (!CheckConvertIdle(HasState(BLL_CONVERTING), 0, true)) return 0;
    std::vector<std::wstring> folders;
    if (!taskMgr.ShowAddImageFolderDialog(MainHwnd(), folders)) return 0;
    auto paths = std::make_unique<std::vector<std::wstring>>();
    for (const std::wstring& folder : folders) ListFilesRecursive(folder.c_str(), *paths);
    PostPathList(MainHwnd(), std::move(paths));
    return 1;
}

int CiBllMain::OpenOutputDir(HWND owner, const SStringW& folder) {
    if (!folder.IsEmpty()) {
        OpenFolderInExplorer(owner, folder);
        return 1;
    }
    std::wstring dir = fileArgs.working.dir.str();
    if (GlobalSetting::Instance().doneCreatDir.load()) {
        if (!dir.empty() && dir.back() == kPathSep) dir.pop_back();
        dir += std::wstring(kPathSepStr) + kProductSubFolder + kPathSepStr;
    }
    (void)MakeOutputFolder(SStringW(dir));
    OpenFolderInExplorer(owner, SStringW(dir));
    return 1;
}

bool CiBllMain::OpenItem(int index) {
    const CiImageItem item = taskMgr.items.GetAt(index);
    if (!item.outputPath.empty() && PathFileExistsW(item.outputPath.c_str())) {
        ShowFileInExplorer(CDlgModalStack::Instance().GetTopOwner(), SStringW(item.outputPath));
    } else {
        SDlgToastOwn::Instance().Show(Tr(L"文件不存在：文件可能被删除/重命名/被移动到其他路径"), L"");
    }
    return true;
}

bool CiBllMain::RemoveItemAt(int index) {
    // The pool's names, not the busy bit: a row may go once the last task has finished, even
    // before the pool's idle message arrived.
    if (!CheckConvertIdle(taskMgr.HasAnyConversion(), 0, true)) return false;
    if (!Ask(L"是否从列表中移除该文件？")) return false;
    if (index < 0 || index >= taskMgr.items.Count()) return false;
    taskMgr.items.RemoveItemAt(index);
    const int count = taskMgr.items.Count();
    if (page != nullptr) {
        page->RefreshAndSelectRow(index < count ? index : count - 1);
        if (count == 0) page->SetListVisible(0);
    }
    return true;
}

int CiBllMain::ConfirmSwitch(const std::wstring& targetTitle) {
    if (!CheckConvertIdle(HasState(BLL_CONVERTING), 0, true)) return 0;
    if (taskMgr.items.Count() > 0) {
        SDlgTipChina tip(Tr(L"提示"), Tr(L"切换将清空当前列表文件\n是否确认切换至") + SStringW(targetTitle) + Tr(L"？"), L"", L"",
                         Tr(L"确定"), Tr(L"取消"));
        if (tip.DoModal(CDlgModalStack::Instance().GetTopOwner()) != 1) return 0;
    }
    taskMgr.CancelAll(false);
    taskMgr.items.RemoveAllItems();
    if (page != nullptr) page->RefreshList();
    (void)fileArgs.Save();
    return 1;
}

int CiBllMain::ClearCache() {
    const int active = taskMgr.GetActiveWorkers();
    const int live = taskMgr.GetLiveWorkers();
    if (active > 0 || live - active > 0) {
        AddState(BLL_EXIT_PENDING);
        taskMgr.CancelAll(false);
        if (HWND main = MainHwnd(); main != nullptr) PostMessageW(main, SDlgMain::kMsgShowMask, 0, 0);
        return 0;
    }
    fileArgs.stored = fileArgs.working;
    (void)fileArgs.Save();
    DeleteMagickTempFiles(GetImgCompressCacheDir().str());
    taskMgr.items.RemoveAllItems();
    return 1;
}
