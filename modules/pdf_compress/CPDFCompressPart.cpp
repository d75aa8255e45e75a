#include "CPDFCompressPart.h"

#include "BatchProgressView.h"
#include "CDlgModalStack.h"
#include "CDropTarget.h"
#include "CModuleRegistry.h"
#include "CTaskbarHelper.h"
#include "ComboSelChangeGuard.h"
#include "EventCBSelChanging.h"
#include "FileListLoad.h"
#include "FileOps.h"
#include "GlobalSetting.h"
#include "MissionOutputFolder.h"
#include "OutputNaming.h"
#include "PageActions.h"
#include "PageHelpers.h"
#include "PathSep.h"
#include "SApplication.h"
#include "SButton.h"
#include "SComboBoxEx.h"
#include "SCtrlHeaderCtrl.h"
#include "SCtrlPart.h"
#include "SDlgMain.h"
#include "SDlgTipChina.h"
#include "SMCListViewEx.h"
#include "SProgress.h"
#include "WideFormat.h"
#include "WindowTreeUtils.h"

using namespace SOUI;

namespace {

constexpr UINT kMsgMissionDone = 1045;
constexpr UINT kMsgOutputSettingChanged = 1232;
constexpr COMDLG_FILTERSPEC kPdfFilter[] = {{L"PDF File (*.pdf)", L"*.pdf"}};

SStringW Tr(const wchar_t* text) { return SApplication::getSingleton().tr(text, L"text"); }

void AddComboItem(SComboBoxEx* combo, const SStringW& text, LPARAM data) {
    if (combo != nullptr && combo->GetListBox() != nullptr) combo->GetListBox()->AddString(text, -1, data);
}

int NewSelection(EventArgs* pEvt) {
    auto* evt = sobj_cast<EventCBSelChange>(pEvt);
    return evt != nullptr ? evt->nCurSel : -1;
}

}  // namespace

CPDFCompressPart::CPDFCompressPart(SDlgMain* mainWindow, SCtrlPart* partWindow)
    : IModulePart(mainWindow, partWindow), m_batch({L"PDF_compression", L"pdf", L"pdf"}) {
    if (partWindow != nullptr) partWindow->SetAttribute(L"src", L"LAYOUT:part_pdf_compress");
    if (SCtrlHeaderCtrl* header = FindChildCtrlHeader(L"lvPDFHeader"); header != nullptr) {
        header->SetFirstItemText(Tr(L"   文件名称"));
    }
    m_pTotalProgress = FindChildProgress(L"proTotalProgress");
    m_pTotalStatus = FindChildByName(L"txtTotalStatus");

    CPDFAdapter::Widgets widgets;
    widgets.dropFile = FindChildByName(L"btnDropfile");
    widgets.empty = FindChildByName(L"btnEmpty");
    widgets.fileList = FindChildByName(L"divFileList");
    widgets.rightPanel = FindChildByName(L"winPDFRight");
    widgets.header = FindChildCtrlHeader(L"lvPDFHeader");
    m_adapter = new CPDFAdapter(widgets, &m_controller);
    if (SMCListViewEx* list = FindChildMCListViewEx(L"lvPDF"); list != nullptr) list->SetAdapter(m_adapter);

    if (SWindow* dropArea = FindChildByName(L"winPDFDropall"); dropArea != nullptr) {
        auto* target = new CDropTarget(this);
        RegisterDropTargetTree(dropArea, target);
        target->Release();  // the registrations hold their own references
    }
}

CPDFCompressPart::~CPDFCompressPart() {
    m_batch.JoinExitWait();
    if (m_adapter != nullptr) m_adapter->Release();
}

void CPDFCompressPart::RegisterWithShell() {
    CModuleRegistry::SetModulePageMaker(kModuleId, [](SDlgMain* owner, SCtrlPart* partWindow) -> IModulePart* {
        return new CPDFCompressPart(owner, partWindow);
    });
}

HWND CPDFCompressPart::MainHwnd() const { return mainWindow != nullptr ? mainWindow->GetHwnd() : nullptr; }

// --- activation ---

void CPDFCompressPart::ShowListState(bool hasRows) { ::ShowListState(m_adapter->GetWidgets(), hasRows); }

void CPDFCompressPart::OnInit() {
    ShowListState(m_adapter->getCount() > 0);
    if (m_pTotalProgress != nullptr) m_pTotalProgress->SetValue(0);
    if (m_pTotalStatus != nullptr) m_pTotalStatus->SetWindowText(Tr(L"无转换任务"));
    if (CTaskbarHelper* taskbar = CTaskbarHelper::GetInstance(); taskbar != nullptr) taskbar->ClearProgress();

    SComboBoxEx* outdir = FindChildComboBoxEx(L"cbx_outdir");
    if (outdir != nullptr && outdir->GetCount() == 0) {
        AddComboItem(outdir, Tr(L"软件路径"), 0);
        AddComboItem(outdir, Tr(L"与源文件目录相同"), 1);
        AddComboItem(outdir, Tr(L"自定义目录"), 2);
    }
    outputMode = m_controller.settings.outputType != 0 ? CPageOutputFolder::kItemCustom
                                                        : CPageOutputFolder::kItemNextToSource;
    if (outdir != nullptr) outdir->SetCurSel(outputMode);
    m_batch.tally.Reset();
    m_adapter->UpdateHeaderText();
    if (m_bInitialised) {
        m_adapter->notifyDataSetChanged();
        return;
    }
    FillParameterCombos();
    BindHandlers();
    CopyOutputFromSettings();
    if (SWindow* help = FindChildByName(L"btnHelpCompressRatio"); help != nullptr) {
        help->SetToolTipText(Tr(L"注: 质量参数越高,导出的文件越小,图片清晰度也会越低"));
    }
    m_bInitialised = true;
}

void CPDFCompressPart::FillParameterCombos() {
    const CPDFOutParam& settings = m_controller.settings;
    if (SComboBoxEx* level = FindChildComboBoxEx(L"cbxPDFCompressLevel"); level != nullptr) {
        AddComboItem(level, Tr(L"高"), 0);
        AddComboItem(level, Tr(L"中"), 1);
        AddComboItem(level, Tr(L"低"), 2);
        level->SetCurSel(settings.level);
    }
    if (SComboBoxEx* model = FindChildComboBoxEx(L"cbxPDFCompressModel"); model != nullptr) {
        AddComboItem(model, Tr(L"快速压缩"), 0);
        AddComboItem(model, Tr(L"自定义压缩"), 1);
        model->SetCurSel(settings.model);
    }
    if (SWindow* w = FindChildByName(L"winCompressLevel"); w != nullptr) w->SetVisible(settings.model == 0, TRUE);
    if (SWindow* w = FindChildByName(L"winCompressRatio"); w != nullptr) w->SetVisible(settings.model == 1, TRUE);
    if (SComboBoxEx* ratio = FindChildComboBoxEx(L"cbxPDFCompressRatio"); ratio != nullptr) {
        for (int value = 10; value <= 100; value += 10) AddComboItem(ratio, win32::FormatW(L"%d", value).c_str(), value);
        // A stored ratio between the steps selects the step below it; below 10 none.
        ratio->SetCurSel(settings.ratio / 10 - 1);
    }
}

void CPDFCompressPart::BindHandlers() {
    auto bindClick = [this](const wchar_t* name, bool (CPDFCompressPart::*handler)(EventArgs*)) {
        if (SWindow* w = FindChildByName(name); w != nullptr) w->SubscribeEvent(EVT_CMD, Subscriber(handler, this));
    };
    bindClick(L"btnDropfile", &CPDFCompressPart::OnAddFiles);
    bindClick(L"btnAdd", &CPDFCompressPart::OnAddFiles);
    bindClick(L"btnAddFolder", &CPDFCompressPart::OnAddFolder);
    bindClick(L"btnEmpty", &CPDFCompressPart::OnRemoveAll);
    bindClick(L"btnPDFConvert", &CPDFCompressPart::OnStartOrCancel);
    bindClick(L"btn_opendir", &CPDFCompressPart::OnOpenOutputDir);
    auto bindCombo = [this](const wchar_t* name, bool (CPDFCompressPart::*handler)(EventArgs*)) {
        if (SComboBoxEx* c = FindChildComboBoxEx(name); c != nullptr) {
            c->SubscribeEvent(EVT_CB_SELCHANGE, Subscriber(handler, this));
        }
    };
    bindCombo(L"cbxPDFCompressModel", &CPDFCompressPart::OnModelChanged);
    bindCombo(L"cbxPDFCompressLevel", &CPDFCompressPart::OnLevelChanged);
    bindCombo(L"cbxPDFCompressRatio", &CPDFCompressPart::OnRatioChanged);
    // Only the user's picks: a selection the page makes itself asks nothing.
    m_output.Attach(FindChildComboBoxEx(L"cbx_outdir"), FindChildByName(L"btn_opendir"), MainHwnd(),
                    EVT_CB_SELCHANGING);
    m_output.SetChangeHook([this] { CopyOutputToSettings(); });
}

bool CPDFCompressPart::OnActivate(int /*moduleId*/, LPARAM /*argument*/) {
    SetTimer(MainHwnd(), kProgressTimer, kProgressTimerMs, nullptr);
    return true;
}

void CPDFCompressPart::UpdateListUi() {
    ShowListState(m_adapter->getCount() > 0);
    m_adapter->UpdateHeaderText();
}

bool CPDFCompressPart::ConfirmSwitch(const std::wstring& targetTitle) {
    if (!CheckConvertIdle(m_batch.batchRunning, m_controller.manager.runningWorkers.load(), false)) return false;
    if (m_adapter->getCount() > 0 && !AskSwitchClearsList(targetTitle)) return false;
    m_adapter->RemoveAll();
    if (m_adapter->getCount() != 0) return false;
    CopyOutputToSettings();
    m_controller.settings.Save();
    KillTimer(MainHwnd(), kProgressTimer);
    return true;
}

// --- parameters and output folder ---

void CPDFCompressPart::CopyOutputToSettings() {
    m_controller.settings.outputdir = m_output.outputFolder;
    m_controller.settings.outputType = m_output.useCustomFolder;
}

void CPDFCompressPart::CopyOutputFromSettings() {
    m_output.outputFolder = m_controller.settings.outputdir;
    m_output.useCustomFolder = m_controller.settings.outputType;
    m_output.RefreshOutputDirCombo();
}

void CPDFCompressPart::OnOutputSettingChanged(bool /*createSubFolder*/) { CopyOutputFromSettings(); }

bool CPDFCompressPart::OnModelChanged(EventArgs* pEvt) {
    if (!ComboSelChangeGuard(pEvt)) return true;
    const int sel = NewSelection(pEvt);
    if (sel != 0 && sel != 1) return true;
    if (SWindow* w = FindChildByName(L"winCompressLevel"); w != nullptr) w->SetVisible(sel == 0, TRUE);
    if (SWindow* w = FindChildByName(L"winCompressRatio"); w != nullptr) w->SetVisible(sel == 1, TRUE);
    m_controller.settings.model = sel;
    return true;
}

bool CPDFCompressPart::OnLevelChanged(EventArgs* pEvt) {
    if (!ComboSelChangeGuard(pEvt)) return true;
    const int sel = NewSelection(pEvt);
    if (sel >= 0 && sel <= 2) m_controller.settings.level = sel;
    return true;
}

bool CPDFCompressPart::OnRatioChanged(EventArgs* pEvt) {
    if (!ComboSelChangeGuard(pEvt)) return true;
    m_controller.settings.ratio = NewSelection(pEvt) * 10 + 10;
    return true;
}

bool CPDFCompressPart::OnOpenOutputDir(EventArgs* /*pEvt*/) {
    m_output.OpenOutputFolder();
    return true;
}

// --- adding files ---

bool CPDFCompressPart::OnAddFiles(EventArgs* /*pEvt*/) {
    if (!CheckConvertIdle(m_batch.batchRunning, m_controller.manager.runningWorkers.load(), true)) return true;
    PostPickedFiles(MainHwnd(), kPdfFilter, 1, kModuleId);
    return true;
}

bool CPDFCompressPart::OnAddFolder(EventArgs* /*pEvt*/) {
    if (!CheckConvertIdle(m_batch.batchRunning, m_controller.manager.runningWorkers.load(), true)) return true;
    PostPickedFolders(MainHwnd(), kModuleId);
    return true;
}

void CPDFCompressPart::OnDrop(HDROP hDrop) {
    OnDragLeave();
    LoadPageDrop(mainWindow, hDrop, kModuleId, m_batch.batchRunning, m_controller.manager.runningWorkers.load());
}

void CPDFCompressPart::OnDragEnter() { SetDropHover(FindChildByName(L"btnDropfile"), true); }

void CPDFCompressPart::OnDragLeave() { SetDropHover(FindChildByName(L"btnDropfile"), false); }

void CPDFCompressPart::LoadFiles(std::vector<std::wstring> paths) {
    RunFileListLoad(
        *this, paths, [this](const std::wstring& path) { return m_adapter->AddPath(path); }, m_bInitialised,
        [this] { return m_adapter->getCount() > 0; }, kModuleId);
}

bool CPDFCompressPart::OnRemoveAll(EventArgs* /*pEvt*/) {
    if (m_adapter->getCount() == 0) return true;
    if (!CheckConvertIdle(m_batch.batchRunning, m_controller.manager.runningWorkers.load(), false)) return true;
    if (!AskRemoveAll()) return true;
    m_adapter->RemoveAll();
    return true;
}

// --- the batch run ---

void CPDFCompressPart::SetConvertCaption(const wchar_t* caption) {
    if (SWindow* button = FindChildByName(L"btnPDFConvert"); button != nullptr) button->SetWindowText(Tr(caption));
}

bool CPDFCompressPart::OnStartOrCancel(EventArgs* /*pEvt*/) {
    if (SWindow* button = FindChildByName(L"btnPDFConvert"); button != nullptr) button->KillFocus();
    if (m_batch.batchRunning) {
        m_controller.manager.CancelAll();
        CPageBatchRun::MaskUntilWorkersStop(&m_controller.manager.runningWorkers);
        return true;
    }
    if (m_adapter->getCount() == 0) return true;
    CopyOutputToSettings();
    const bool started = m_controller.StartAll(m_adapter->rows.Snapshot());
    if (!started) return true;
    SetConvertCaption(L"取消压缩");
    m_batch.batchRunning = true;
    m_adapter->notifyDataSetChanged();
    return true;
}

void CPDFCompressPart::OnTimer(UINT_PTR timerId) {
    IModulePart::OnTimer(timerId);  // every part hears every timer
    if (timerId != kProgressTimer) return;
    ShowBatchProgress(m_pTotalProgress, m_pTotalStatus, ComputeBatchProgress(m_adapter->rows.Snapshot()), loading != 0);
    m_adapter->notifyDataSetChanged();
}

LRESULT CPDFCompressPart::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case kMsgMissionDone:
        if (lParam == 0) {
            if (wParam != 0) m_batch.OnFileFinished(*reinterpret_cast<const CPDFCompressItem*>(wParam));
            return 0;
        }
        if (m_batch.exiting) return 1;
        if (m_batch.ReportDue(m_controller.manager.runningWorkers.load())) OnRunEnded();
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

void CPDFCompressPart::OnRunEnded() {
    const std::vector<std::shared_ptr<CPDFCompressItem>> items = m_adapter->rows.Snapshot();
    m_batch.ShowExportSummary(MainHwnd(), [&items] { return CPageBatchRun::FirstExistingOutput(items); });
    SetConvertCaption(L"批量压缩");
    m_adapter->notifyDataSetChanged();
}

bool CPDFCompressPart::StopBeforeExit() {
    m_controller.manager.CancelAll();
    const bool closeNow = m_batch.StopForExit(MainHwnd(), kProgressTimer, &m_controller.manager.runningWorkers);
    CopyOutputToSettings();
    m_controller.settings.Save();
    return closeNow;
}

void CPDFCompressPart::OnExitWaitDone() {
    if (!m_batch.FinishExitWait()) return;
    // The workers have let go: the rows are released here, on the UI thread.
    m_adapter->RemoveAll();
    exitApproved = true;
    PostMessageW(MainHwnd(), WM_CLOSE, 0, 0);
}
