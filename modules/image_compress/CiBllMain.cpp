/*
 * Carries out the page's actions on the image list and steers conversion runs from start to
 * summary. Chosen files and folders are only posted to the main window; LoadFiles later checks and
 * lists them one by one. OnStart and StartItem queue tasks, OnItemResult books each outcome in the
 * row and the tally, and OnAllTasksDone closes the run once the pool is idle. BLL_CONVERTING spans
 * that whole time and blocks most changes to the list. BLL_EXIT_PENDING, set when ClearCache finds
 * live workers, turns the next idle message into the delayed close.
 */
#include "CiBllMain.h"

#include <memory>
#include <vector>

#include "AsciiCase.h"
#include "CDlgModalStack.h"
#include "CPageBatchRun.h"
#include "FileApi.h"
#include "FileListLoad.h"
#include "FileOps.h"
#include "GlobalSetting.h"
#include "ImgFailureReason.h"
#include "MissionOutputFolder.h"
#include "ModuleSettingsFile.h"
#include "OutputNaming.h"
#include "PageHelpers.h"
#include "PathParts.h"
#include "PathSep.h"
#include "SApplication.h"
#include "SDlgMain.h"
#include "SDlgTipChina.h"
#include "SourceFile.h"
#include "StartOutputFolder.h"
#include "TextConvert.h"
#include "UsageStatistics.h"
#include "WideFormat.h"
#include "WinUser.h"

using SOUI::SApplication;
using SOUI::SDlgTipChina;
using SOUI::Tr;

namespace {

// Posts a heap list to the main window, which owns it from then on; freed when not posted.
void PostPathList(HWND main, std::unique_ptr<std::vector<std::wstring>> paths) {
    if (main != nullptr && PostMessageW(main, SDlgMain::kMsgLoadFiles, reinterpret_cast<WPARAM>(paths.get()),
                                        CiBllMain::kModuleId)) {
        (void)paths.release();
    }
}

}  // namespace

// The settings file must be bound before Load can read it. The working copy then starts equal to
// the stored one; runs read the working copy, and ClearCache copies it back before the last save.
CiBllMain::CiBllMain() {
    tally.Reset();
    BindModuleSettingsFile(fileArgs, CImgTaskManager::kModuleFolder, CImgTaskManager::kSettingsFileName);
    fileArgs.Load();
    fileArgs.working = fileArgs.stored;
}

// Null until a page is set, so code that posts to this window tests it first.
HWND CiBllMain::MainHwnd() const { return page != nullptr ? page->GetMainHwnd() : nullptr; }

void CiBllMain::Tell(const wchar_t* line1, const SStringW& line2) {
    SDlgTipChina tip(Tr(L"提示"), Tr(line1), line2, L"", Tr(L"确定"), L"");
    tip.DoModal(CDlgModalStack::Instance().GetTopOwner());
}

// DoModal gives 1 for the OK button; any other result, such as closing the box, counts as no.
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
    auto folders = std::make_unique<std::vector<std::wstring>>();
    if (!taskMgr.ShowAddImageFolderDialog(MainHwnd(), *folders)) return 0;
    // Walked by the loading dialog, with its progress and stop.
    if (SDlgMain* main = SDlgMain::GetInstance(); main != nullptr) main->PostLoadFiles(std::move(folders), {}, kModuleId);
    return 1;
}

int CiBllMain::OpenOutputDir(HWND owner, const SStringW& folder) {
    if (!folder.IsEmpty()) {
        OpenFolderInExplorer(owner, folder);
        return 1;
    }
    std::wstring dir = fileArgs.working.dir.str();
    if (GlobalSetting::Instance().doneCreatDir.load()) {
        // Drops a trailing separator so that appending the sub-folder does not double it: both
        // "out" and "out" plus a separator lead to the same path.
        if (!dir.empty() && dir.back() == kPathSep) dir.pop_back();
        dir += std::wstring(kPathSepStr) + kProductSubFolder + kPathSepStr;
    }
    (void)MakeOutputFolder(SStringW(dir));
    OpenFolderInExplorer(owner, SStringW(dir));
    return 1;
}

bool CiBllMain::OpenItem(int index) {
    const CiImageItem item = taskMgr.items.GetAt(index);
    // Existence is tested at the click, because the file may have been moved or deleted since the
    // conversion wrote it.
    if (!item.outputPath.empty() && PathFileExistsW(item.outputPath.c_str())) {
        ShowFileInExplorer(CDlgModalStack::Instance().GetTopOwner(), SStringW(item.outputPath));
    } else {
        CPageBatchRun::ShowOutputMissing();
    }
    return true;
}

bool CiBllMain::RemoveItemAt(int index) {
    // The pool's names, not the busy bit: a row may go once the last task has finished, even
    // before the pool's idle message arrived.
    if (!CheckConvertIdle(taskMgr.HasAnyConversion(), 0, true)) return false;
    if (!Ask(L"是否从列表中移除该文件？")) return false;
    // The range is tested after the question, since the list may have changed while the modal box
    // was open.
    if (index < 0 || index >= taskMgr.items.Count()) return false;
    taskMgr.items.RemoveItemAt(index);
    const int count = taskMgr.items.Count();
    if (page != nullptr) {
        // The row that moved up into the gap is selected, or the new last row when the end was
        // removed. With three rows, removing index 0 selects 0 and removing index 2 selects 1;
        // removing the only row gives -1.
        page->RefreshAndSelectRow(index < count ? index : count - 1);
        if (count == 0) page->SetListVisible(0);
    }
    return true;
}

// An empty list has nothing to lose, so the question is skipped and the switch goes ahead. The
// settings are saved on both ways out of the module.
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
    // Counts workers that are busy as well as those alive but idle. In either case the close is
    // only noted here, and OnAllTasksDone calls this method again when the pool reports idle.
    if (active > 0 || live - active > 0) {
        AddState(BLL_EXIT_PENDING);
        taskMgr.CancelAll(false);
        if (HWND main = MainHwnd(); main != nullptr) PostMessageW(main, SDlgMain::kMsgShowMask, 0, 0);
        return 0;
    }
    fileArgs.stored = fileArgs.working;
    (void)fileArgs.Save();
    // Reached only when no worker is alive, as a running conversion could still need its temporary
    // files.
    DeleteMagickTempFiles(GetImgCompressCacheDir().str());
    taskMgr.items.RemoveAllItems();
    return 1;
}

// --- the batch run ---

bool CiBllMain::CheckStartFolder() {
    // The check works on a copy and may replace the folder in it. The setting takes the copy only
    // on success, so a refused start leaves it unchanged.
    std::wstring dir = fileArgs.working.dir.str();
    if (!PrepareStartOutputFolder(dir, fileArgs.working.outputType, ProgramOutputFolderCheck())) return false;
    fileArgs.working.dir = SStringW(dir);
    return true;
}

bool CiBllMain::EnsureOutputFolder() {
    // Only the custom folder is written into: a stale one must not block "beside the source".
    if (fileArgs.working.outputType != 1) return true;
    const SStringW& dir = fileArgs.working.dir;
    // An empty folder passes without a box. Creation is tried only when the path is not already a
    // directory, and only a failed creation is reported.
    if (dir.IsEmpty() || PathIsDirectoryW(dir) || CreateDirTree(dir)) return true;
    Tell(L"该输出目录不存在！", dir);
    return false;
}

// The index and the path must name the same row, since the error is cleared by path and the rest
// by index. Call it before queuing the row's task: the worker writes the item's progress cell, and
// a later reset could wipe that progress.
void CiBllMain::ResetRowForRun(int index, const SStringW& path) {
    CiImageList& list = taskMgr.items;
    list.ResetProgressAt(index);
    list.ResetOutputSizeAt(index);
    list.MarkPendingAt(index);
    // A row that failed before and now succeeds must not keep the old failure.
    list.SetError(path, 0, L"");
}

void CiBllMain::OnStart() {
    // Also a run of single rows: the button offers to cancel it.
    if (HasState(BLL_CONVERTING)) {
        if (HWND main = MainHwnd(); main != nullptr) PostMessageW(main, SDlgMain::kMsgShowMask, 0, 0);
        // A null path marks the whole list, whereas StartItem passes one path. The run does not
        // end here: BLL_CONVERTING stays set and the mask stays up until OnAllTasksDone has seen
        // the last task go.
        taskMgr.items.MarkStopping(nullptr);
        taskMgr.CancelAllConversions();
        return;
    }
    if (taskMgr.items.Count() == 0) return;
    if (fileArgs.working.outputType == 1 && !CheckStartFolder()) return;
    StartConversion();
}

// All checks that can refuse the run come before AddState and LockSettings. A return after those
// would leave the page locked with no task to bring the idle message that unlocks it.
void CiBllMain::StartConversion() {
    // Mode 3 compresses to a target file size, so it needs a size other than 0.
    if (fileArgs.working.mode == 3 && fileArgs.working.fileSize == 0) {
        Tell(L"输出大小不能小于0，请重新输入");
        return;
    }
    if (!EnsureOutputFolder()) return;
    AddState(BLL_CONVERTING | BLL_BATCH);
    // The settings are turned into parameters once, so every task of the batch gets the same ones.
    taskMgr.convertParam = fileArgs.MakeConvertParam();
    tally.Reset();
    m_aboveTarget = 0;
    if (page != nullptr) {
        page->SetStartCaption(Tr(L"取消压缩"));
        page->LockSettings(true);
    }
    taskMgr.SetOwnerWindow(MainHwnd());
    const int count = taskMgr.items.Count();
    for (int i = 0; i < count; ++i) {
        const CiImageItem item = taskMgr.items.GetAt(i);
        ResetRowForRun(i, item.path);
        taskMgr.items.SetRunStateAt(i, CiImageItem::kQueued);
        if (item.path.IsEmpty()) break;
        taskMgr.CreateConvertTask(item, taskMgr.convertParam, MainHwnd());
    }
}

// The returned state is written into the row by the caller. Each refusal therefore hands back the
// state it was given, and the row stays as it was.
int CiBllMain::StartItem(int row, const SStringW& path, int runState) {
    if (row < 0 || row >= taskMgr.items.Count()) return runState;
    if (taskMgr.HasConversion(path) && runState >= 0) {
        if (runState > 0) return runState;  // still ending after an earlier cancel
        CPageBatchRun::MaskForOneSecond();
        // Only this row is marked and cancelled; other tasks go on. Its cancelled result arrives
        // later through OnItemResult, which clears the row's progress and output size.
        taskMgr.items.MarkStopping(&path);
        taskMgr.CancelConversion(path);
        return CiImageItem::kReady;
    }
    if (fileArgs.working.outputType == 1 && !CheckStartFolder()) return runState;
    if (!EnsureOutputFolder()) return runState;
    ResetRowForRun(row, path);
    if (page != nullptr) page->RefreshList();
    taskMgr.convertParam = fileArgs.MakeConvertParam();
    const ImgConvertParam param = fileArgs.MakeConvertParam();
    // The item is fetched by path after the reset, so the task is made from the cleaned row.
    taskMgr.CreateConvertTask(taskMgr.items.GetByKey(path), param, MainHwnd());
    // A single row runs as a batch does until the pool is idle.
    if (!HasState(BLL_CONVERTING) && page != nullptr) {
        page->SetStartCaption(Tr(L"取消压缩"));
        page->LockSettings(true);
    }
    // Set after the test above, which must still see whether a run was already going: the first
    // single row locks the page, and further ones only join. BLL_BATCH is left alone, as this is
    // no whole-list run.
    AddState(BLL_CONVERTING);
    return CiImageItem::kQueued;
}

// Rows are found by input path, not by index, because the result carries no row number.
void CiBllMain::OnItemResult(const CImgTaskResult* result) {
    if (result == nullptr || page == nullptr) return;
    CiImageList& list = taskMgr.items;
    const SStringW& key = result->inputPath;
    const bool succeeded = result->state == CImgTaskResult::kConverted;
    // Cancellation is tested before the state, so a cancelled file counts neither as success nor
    // as failure and its row becomes ready to start again.
    if (result->cancelled != 0) {
        tally.AddCancelled(key.str());
        list.SetResult(key, CiImageItem::kNoOutcome);
        list.ResetProgress(key);
        list.SetRunState(key, CiImageItem::kReady);
        list.SetOutputSize(key, 0);
    } else {
        int64_t outputSize = 0;
        if (succeeded) {
            tally.AddSuccess(key.str());
            if (result->aboveTarget) ++m_aboveTarget;
            list.SetResult(key, CiImageItem::kSucceeded, result->aboveTarget);
            // The size is read from the written file on disk. For a failure it stays 0, which the
            // list shows as dashes.
            outputSize = static_cast<int64_t>(GetFileSizeByPath(result->outputPath));
        } else {
            // The report lists files by the reason their rows show.
            tally.AddFailure(key.str(), result->errorText.IsEmpty() ? Tr(L"文件压缩失败").str() : result->errorText.str());
            list.SetResult(key, CiImageItem::kFailed);
            // The stored code is the result's state, 3 for a failed conversion. Being non-zero, it
            // makes FirstExistingOutput pass over the row.
            list.SetError(key, result->state, result->errorText.str());
        }
        list.SetRunState(key, CiImageItem::kFinished);
        list.SetOutputSize(key, outputSize);
        list.SetOutputPath(key, result->outputPath.str());
    }
    FinishedFileUsage usage;
    usage.functionModule = L"Image_compression";
    usage.exportFormat = AsciiLower(fileArgs.working.formatName.str());
    // This field takes the source file's extension, while exportFormat holds the chosen output
    // format, both in lower case.
    usage.materialPhonology = AsciiLower(list.GetByKey(key).extension.str());
    usage.succeeded = succeeded;
    usage.errorCode = result->state;
    usage.errorText = result->errorText.str();
    SendFinishedFileUsage(usage);
    page->RefreshList();
}

// Goes through the rows in list order, skipping those with an error and those whose output is no
// longer on disk. Empty when none is left.
std::wstring CiBllMain::FirstExistingOutput() const {
    const int count = taskMgr.items.Count();
    for (int i = 0; i < count; ++i) {
        const CiImageItem item = taskMgr.items.GetAt(i);
        if (item.errorCode == 0 && !item.outputPath.empty() && PathFileExistsW(item.outputPath.c_str())) {
            return item.outputPath;
        }
    }
    return L"";
}

void CiBllMain::OnAllTasksDone() {
    HWND main = MainHwnd();
    // A pending close comes before everything else and shows no summary. ApproveClose must precede
    // the posted WM_CLOSE, so that the page has already agreed when the window handles it.
    if (HasState(BLL_EXIT_PENDING)) {
        (void)ClearCache();
        RemoveEmptyMadeOutputFolders();
        if (main != nullptr) PostMessageW(main, SDlgMain::kMsgHideMask, 0, 0);
        if (page != nullptr) page->ApproveClose();
        if (main != nullptr) PostMessageW(main, WM_CLOSE, 0, 0);
        return;
    }
    // New conversions may have been queued by the time the idle message is handled. The run then
    // stays open, and a later idle message ends it.
    if (taskMgr.HasAnyConversion()) return;
    if (HasState(BLL_CONVERTING)) {
        if (main != nullptr) PostMessageW(main, SDlgMain::kMsgHideMask, 0, 0);
        RemoveState(BLL_BATCH | BLL_CONVERTING);
        taskMgr.items.ClearStopping();
        // The page shows the end before the report covers it.
        if (page != nullptr) {
            page->SetStartCaption(Tr(L"批量压缩"));
            page->LockSettings(false);
            page->ShowRunEnd();
        }
        batch.TrimHeap();
        RemoveEmptyMadeOutputFolders();
    }
    {
        // The lock covers only the reading of the counters and is released before
        // ShowExportSummary uses the batch that owns this tally. With nothing counted there is no
        // summary.
        std::lock_guard<std::mutex> lock(tally.mutex);
        if (tally.succeeded == 0 && tally.failed == 0 && tally.cancelled == 0) return;
    }
    // With two files still too large the note begins with "2"; with none it stays empty.
    const std::wstring note =
        m_aboveTarget > 0 ? win32::FormatW(Tr(L"%d个文件超出目标大小").str(), m_aboveTarget) : std::wstring();
    m_aboveTarget = 0;
    // The output search is passed as a function, so the disk is looked at only if the summary asks
    // for a file.
    lastSummary = batch.ShowExportSummary(main, [this] { return FirstExistingOutput(); }, note);
}

// --- loading ---

std::wstring CiBllMain::AcceptLoadedFile(const std::wstring& path, HWND main) {
    // A FIFO, device or socket is no image: it is never opened (a FIFO's open would wait).
    if (win32::ClassifySource(ToUtf8(path)) == win32::SourceKind::kSpecial) return SDlgMain::kReasonUnreadableName;
    // The extension and duplicate tests need no decoding, so they run before the costlier
    // analysis.
    if (!taskMgr.IsReadableExtension(SStringW(path))) return L"不支持该文件格式";
    if (taskMgr.items.IndexOf(SStringW(path)) >= 0) return L"已存在重复文件";
    CiImageItem item;
    ImgFailure failure;
    // Only outcome 0 puts the item in the list. Every other outcome returns a non-empty text,
    // which the loader takes as a refusal and files under that reason.
    switch (taskMgr.AnalyzeFile(SStringW(path), main, item, &failure)) {
    case 0:
        taskMgr.items.Put(item);
        return L"";
    case 1:
        return ImgAddRefusal(failure, L"解析失败");
    case 3:
        return L"获取信息失败";
    case CImgTaskManager::kAnalyzeTooLarge:
        return ImgFailureReason({ImgFailureKind::kTooLarge, 0});
    default:
        return L"不支持该文件格式";
    }
}

void CiBllMain::LoadFiles(ILoadingFilePart& part, const std::vector<std::wstring>& paths, bool notifyEachFile,
                          HWND main) {
    // The first function lists or refuses one path. The second is asked whether the list holds
    // anything, which decides between module 1 and -1 in the closing message; images listed by an
    // earlier load count as well.
    RunFileListLoad(
        part, paths, [this, main](const std::wstring& path) { return AcceptLoadedFile(path, main); }, notifyEachFile,
        [this] { return taskMgr.items.Count() > 0; }, kModuleId);
}
