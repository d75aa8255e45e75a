/*
 * Drives a page that converts a list of files, leaving the rows, the workers and the settings to
 * the derived page's hooks. One button starts the rows or cancels them; message 1045 then reports
 * finished files and the end of work, which brings the summary and restores the button. The output
 * choice lives both in m_output and in the page's settings, so it is copied across before a run, a
 * switch of module or an exit. Closing cancels the missions first and, if they need time, closes
 * the window after the wait.
 */
#include "CBatchPagePart.h"

#include "BatchProgressView.h"
#include "CDropTarget.h"
#include "CTaskbarHelper.h"
#include "PageActions.h"
#include "PageHelpers.h"
#include "SApplication.h"
#include "SComboBoxEx.h"
#include "SCtrlPart.h"
#include "SDlgMain.h"
#include "SProgress.h"
#include "WindowTreeUtils.h"

using namespace SOUI;

namespace {

constexpr UINT kMsgMissionDone = 1045;
constexpr UINT kMsgOutputSettingChanged = 1232;

SStringW Tr(const wchar_t* text) { return SApplication::getSingleton().tr(text, L"text"); }

void AddComboItem(SComboBoxEx* combo, const SStringW& text, LPARAM data) {
    if (combo != nullptr && combo->GetListBox() != nullptr) combo->GetListBox()->AddString(text, -1, data);
}

}  // namespace

// The layout is set first because the lookups after it search the widgets it brings. The names
// arrive as data since the derived page's hooks cannot be called from a base constructor.
// PageNames is copied but its strings are not, so they must outlive the page.
CBatchPagePart::CBatchPagePart(SDlgMain* mainWindow, SCtrlPart* partWindow, int moduleId,
                               CPageBatchRun::UsageNames usage, const PageNames& names)
    : IModulePart(mainWindow, partWindow), m_batch(std::move(usage)), m_moduleId(moduleId), m_names(names) {
    if (partWindow != nullptr) partWindow->SetAttribute(L"src", names.layout);
    m_listWidgets.dropFile = FindChildByName(L"btnDropfile");
    m_listWidgets.empty = FindChildByName(L"btnEmpty");
    m_listWidgets.fileList = FindChildByName(L"divFileList");
    m_listWidgets.rightPanel = FindChildByName(names.rightPanel);
    m_listWidgets.header = FindChildCtrlHeader(names.header);
    SetListHeaderText(m_listWidgets, 0);
    m_pTotalProgress = FindChildProgress(L"proTotalProgress");
    m_pTotalStatus = FindChildByName(L"txtTotalStatus");
    if (SWindow* dropArea = FindChildByName(names.dropArea); dropArea != nullptr) {
        auto* target = new CDropTarget(this);
        RegisterDropTargetTree(dropArea, target);
        target->Release();  // the registrations hold their own references
    }
}

SMCListViewEx* CBatchPagePart::ListView() const { return FindChildMCListViewEx(m_names.list); }

CBatchPagePart::~CBatchPagePart() { JoinWaits(); }

void CBatchPagePart::JoinWaits() {
    m_batch.JoinExitWait();
    m_batch.JoinCancelWait();
}

HWND CBatchPagePart::MainHwnd() const { return mainWindow != nullptr ? mainWindow->GetHwnd() : nullptr; }

// --- activation, leaving and the timer ---

bool CBatchPagePart::OnActivate(int /*moduleId*/, LPARAM /*argument*/) {
    // Setting the same id on the same window replaces the timer, so activating the page again does
    // not stack a second one.
    SetTimer(MainHwnd(), kProgressTimer, kProgressTimerMs, nullptr);
    return true;
}

// Each refusal returns before the settings are saved and the timer is stopped, so a page the user
// stays on keeps its progress display running. The question about losing the list is asked only
// when there are rows.
bool CBatchPagePart::ConfirmSwitch(const std::wstring& targetTitle) {
    if (!CheckConvertIdle(m_batch.batchRunning, RunningWorkers().load(), false)) return false;
    if (RowCount() > 0 && !AskSwitchClearsList(targetTitle)) return false;
    ClearRows();
    // Rows that survived the clearing keep the user on this page.
    if (RowCount() != 0) return false;
    CopyOutputToSettings();
    SaveSettings();
    KillTimer(MainHwnd(), kProgressTimer);
    return true;
}

void CBatchPagePart::OnTimer(UINT_PTR timerId) {
    IModulePart::OnTimer(timerId);  // every part hears every timer
    if (timerId != kProgressTimer) return;
    ShowBatchProgress(m_pTotalProgress, m_pTotalStatus, TotalProgress(), loading != 0);
    RedrawRows();
}

void CBatchPagePart::ResetTotalProgress() {
    if (m_pTotalProgress != nullptr) m_pTotalProgress->SetValue(0);
    if (m_pTotalStatus != nullptr) m_pTotalStatus->SetWindowText(Tr(L"无转换任务"));
    if (CTaskbarHelper* taskbar = CTaskbarHelper::GetInstance(); taskbar != nullptr) taskbar->ClearProgress();
}

// --- output folder ---

void CBatchPagePart::FillOutputCombo(bool customFolder) {
    SComboBoxEx* outdir = FindChildComboBoxEx(L"cbx_outdir");
    if (outdir != nullptr && outdir->GetCount() == 0) {
        AddComboItem(outdir, Tr(L"软件路径"), 0);
        AddComboItem(outdir, Tr(L"与源文件目录相同"), 1);
        AddComboItem(outdir, Tr(L"自定义目录"), 2);
    }
    // The value also serves as the combo index below, so the item constants must match the order
    // in which the items were added. Only two of the three items can be chosen here; the software
    // path is not among them.
    outputMode = customFolder ? CPageOutputFolder::kItemCustom : CPageOutputFolder::kItemNextToSource;
    if (outdir != nullptr) outdir->SetCurSel(outputMode);
}

void CBatchPagePart::AttachOutputFolder() {
    // Only the user's picks: a selection the page makes itself asks nothing.
    m_output.Attach(FindChildComboBoxEx(L"cbx_outdir"), FindChildByName(L"btn_opendir"), MainHwnd(),
                    EVT_CB_SELCHANGING);
    // The hook captures this; m_output is a member, so the hook goes when the page does.
    m_output.SetChangeHook([this] { CopyOutputToSettings(); });
}

// The flag is not used: the notice only makes the page read its settings again.
void CBatchPagePart::OnOutputSettingChanged(bool /*createSubFolder*/) { CopyOutputFromSettings(); }

void CBatchPagePart::CopyOutputToSettings() {
    // The hooks return references into the page's settings, so these assignments change them in
    // memory; saving takes a separate SaveSettings call.
    OutputFolderSetting() = m_output.outputFolder;
    OutputTypeSetting() = m_output.useCustomFolder;
}

void CBatchPagePart::CopyOutputFromSettings() {
    m_output.outputFolder = OutputFolderSetting();
    m_output.useCustomFolder = OutputTypeSetting();
    // Comes last, so the combo is refreshed from the values just copied.
    m_output.RefreshOutputDirCombo();
}

// --- adding and removing files ---

bool CBatchPagePart::CanTakeFiles() { return CheckConvertIdle(m_batch.batchRunning, RunningWorkers().load(), true); }

void CBatchPagePart::BindPageButtons(const wchar_t* addButton, const wchar_t* addFolderButton) {
    auto bind = [this](const wchar_t* name, bool (CBatchPagePart::*handler)(EventArgs*)) {
        // A name the layout does not have is skipped, so a page may leave a button out.
        if (SWindow* w = FindChildByName(name); w != nullptr) w->SubscribeEvent(EVT_CMD, Subscriber(handler, this));
    };
    bind(L"btnDropfile", &CBatchPagePart::OnAddFiles);
    bind(addButton, &CBatchPagePart::OnAddFiles);
    bind(addFolderButton, &CBatchPagePart::OnAddFolder);
    bind(L"btnEmpty", &CBatchPagePart::OnRemoveAll);
    bind(m_names.convertButton, &CBatchPagePart::OnStartOrCancel);
    bind(L"btn_opendir", &CBatchPagePart::OnOpenOutputDir);
}

bool CBatchPagePart::OnAddFiles(EventArgs* /*pEvt*/) {
    // Starts at 0, so a page that returns null for every file type need not set it.
    UINT count = 0;
    const COMDLG_FILTERSPEC* filters = FileTypes(count);
    if (CanTakeFiles()) PostPickedFiles(MainHwnd(), filters, count, m_moduleId);
    return true;
}

bool CBatchPagePart::OnAddFolder(EventArgs* /*pEvt*/) {
    if (CanTakeFiles()) PostPickedFolders(MainHwnd(), m_moduleId);
    return true;
}

bool CBatchPagePart::OnRemoveAll(EventArgs* /*pEvt*/) {
    // An empty list returns first, so the user is not asked about removing nothing.
    if (RowCount() == 0) return true;
    if (!CheckConvertIdle(m_batch.batchRunning, RunningWorkers().load(), false)) return true;
    if (AskRemoveAll()) ClearRows();
    return true;
}

bool CBatchPagePart::OnOpenOutputDir(EventArgs* /*pEvt*/) {
    m_output.OpenOutputFolder();
    return true;
}

void CBatchPagePart::OnDrop(HDROP hDrop) {
    // A drop ends the drag without a separate leave call, so the hover look has to be taken off
    // here.
    OnDragLeave();
    LoadPageDrop(mainWindow, hDrop, m_moduleId, m_batch.batchRunning, RunningWorkers().load());
}

void CBatchPagePart::OnDragEnter() { SetDropHover(FindChildByName(L"btnDropfile"), true); }

void CBatchPagePart::OnDragLeave() { SetDropHover(FindChildByName(L"btnDropfile"), false); }

// --- the batch run ---

void CBatchPagePart::SetConvertCaption(const wchar_t* caption) {
    if (SWindow* button = FindChildByName(m_names.convertButton); button != nullptr) button->SetWindowText(Tr(caption));
}

// The meaning of the click depends on batchRunning. Cancelling only asks the missions to stop and
// begins a wait on the worker count; the caption changes back later, in OnRunEnded.
bool CBatchPagePart::OnStartOrCancel(EventArgs* /*pEvt*/) {
    if (SWindow* button = FindChildByName(m_names.convertButton); button != nullptr) button->KillFocus();
    if (m_batch.batchRunning) {
        CancelAllMissions();
        m_batch.BeginCancelWait(&RunningWorkers());
        return true;
    }
    if (RowCount() == 0) return true;
    // Before the start, so the settings hold the choice now shown on the page when the rows begin.
    CopyOutputToSettings();
    // An abandoned start has changed neither the caption nor batchRunning, so the next click tries
    // again.
    if (!StartAllRows()) return true;
    SetConvertCaption(L"取消压缩");
    m_batch.batchRunning = true;
    RedrawRows();
    return true;
}

LRESULT CBatchPagePart::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case kMsgMissionDone:
        // lParam tells the two uses of 1045 apart: 0 means one finished row, named by wParam, and
        // any other value means the end of work. A row of 0 is ignored.
        if (lParam == 0) {
            if (wParam != 0) OnRowFinished(wParam);
            return 0;
        }
        // While the program is closing, the end of work brings no summary and leaves the button as
        // it is.
        if (m_batch.exiting) return 1;
        if (m_batch.ReportDue(RunningWorkers().load())) OnRunEnded();
        return 0;
    case SDlgMain::kMsgCloseAfterStop:
        OnExitWaitDone();
        return 0;
    case CPageOutputFolder::kMsgChooseOutputDir:
        m_output.ChooseCustomOutputDir();
        return 0;
    case SDlgMain::kMsgModuleSwitched:
        m_output.RefreshOutputDirCombo();
        return 0;
    case kMsgOutputSettingChanged:
        // The main window hands 1232 on like any other message of its parts.
        OnOutputSettingChanged(wParam != 0);
        return 0;
    default:
        // Not ours: the fan-out goes on.
        if (partWindow != nullptr) partWindow->SetMsgHandled(FALSE);
        return 0;
    }
}

void CBatchPagePart::OnRunEnded() {
    // The lookup is passed as a function, not as a path found beforehand, so the output is
    // searched for only when the summary calls it.
    m_batch.ShowExportSummary(MainHwnd(), [this] { return FirstExistingOutput(); });
    SetConvertCaption(L"批量压缩");
    RedrawRows();
}

// True lets the window close at once; otherwise message 1145 leads to OnExitWaitDone, which
// finishes the close. The rows are not cleared here, since workers may still be using them. The
// settings are saved in both cases.
bool CBatchPagePart::StopBeforeExit() {
    CancelAllMissions();
    const bool closeNow = m_batch.StopForExit(MainHwnd(), kProgressTimer, &RunningWorkers());
    CopyOutputToSettings();
    SaveSettings();
    return closeNow;
}

void CBatchPagePart::OnExitWaitDone() {
    // When the batch does not confirm the end of the wait, nothing is released and no close is
    // posted.
    if (!m_batch.FinishExitWait()) return;
    // The workers have let go: the rows are released here, on the UI thread.
    ClearRows();
    // Set before the close is posted, so the flag already holds when WM_CLOSE is handled. Posting
    // lets this handler return before the window goes.
    exitApproved = true;
    PostMessageW(MainHwnd(), WM_CLOSE, 0, 0);
}
