#include "CImage2PDFPart.h"

#include "BatchProgress.h"
#include "CDropTarget.h"
#include "CModuleRegistry.h"
#include "ConvertPageActions.h"
#include "EventCBSelChanging.h"
#include "FileListLoad.h"
#include "PageHelpers.h"
#include "PathParts.h"
#include "SApplication.h"
#include "SComboBoxEx.h"
#include "SCtrlHeaderCtrl.h"
#include "SCtrlPart.h"
#include "SDlgMain.h"
#include "SMCListViewEx.h"
#include "SProgress.h"
#include "VideoFormats.h"
#include "WindowTreeUtils.h"

using namespace SOUI;

namespace {

constexpr UINT kMsgMissionDone = 1045;
constexpr UINT kMsgOutputSettingChanged = 1232;
constexpr const wchar_t* kParamPanel = L"winParamRight";

SStringW Tr(const wchar_t* text) { return SApplication::getSingleton().tr(text, L"text"); }

// The file dialog's types, built once from the page's image format table.
const std::vector<COMDLG_FILTERSPEC>& ImageFilters() {
    static std::wstring allPatterns;
    static std::wstring allLabel;
    static const std::vector<COMDLG_FILTERSPEC> filters = [] {
        std::vector<COMDLG_FILTERSPEC> built;
        const auto table = GetImageFormatTable();
        BuildFormatFilter(built, table.data(), static_cast<int>(table.size()), allPatterns, allLabel);
        return built;
    }();
    return filters;
}

}  // namespace

CImage2PDFPart::CImage2PDFPart(SDlgMain* mainWindow, SCtrlPart* partWindow)
    : IModulePart(mainWindow, partWindow), m_batch({L"image_PDF", L"pdf", L"pdf"}) {
    if (partWindow != nullptr) partWindow->SetAttribute(L"src", L"LAYOUT:part_image2pdf");
    if (SCtrlHeaderCtrl* header = FindChildCtrlHeader(L"listViewHeader"); header != nullptr) {
        header->SetFirstItemText(ListHeaderText(0).c_str());
    }
    m_pTotalProgress = FindChildProgress(L"proTotalProgress");
    m_pTotalStatus = FindChildByName(L"txtTotalStatus");

    CImage2PDFAdapter::Widgets widgets;
    widgets.dropFile = FindChildByName(L"btnDropfile");
    widgets.empty = FindChildByName(L"btnEmpty");
    widgets.fileList = FindChildByName(L"divFileList");
    widgets.paramPanel = FindChildByName(kParamPanel);
    widgets.header = FindChildCtrlHeader(L"listViewHeader");
    m_adapter = new CImage2PDFAdapter(widgets, &m_controller);
    m_controller.settings.itemList = &m_adapter->rows;
    if (SMCListViewEx* list = FindChildMCListViewEx(L"divListView"); list != nullptr) list->SetAdapter(m_adapter);

    if (SWindow* dropArea = FindChildByName(L"winDropall"); dropArea != nullptr) {
        auto* target = new CDropTarget(this);
        RegisterDropTargetTree(dropArea, target);
        target->Release();  // the registrations hold their own references
    }
}

CImage2PDFPart::~CImage2PDFPart() {
    m_batch.JoinExitWait();
    if (m_adapter != nullptr) m_adapter->Release();
}

void CImage2PDFPart::RegisterWithShell() {
    CModuleRegistry::SetModulePageMaker(kModuleId, [](SDlgMain* owner, SCtrlPart* partWindow) -> IModulePart* {
        return new CImage2PDFPart(owner, partWindow);
    });
}

HWND CImage2PDFPart::MainHwnd() const { return mainWindow != nullptr ? mainWindow->GetHwnd() : nullptr; }

bool CImage2PDFPart::IsAcceptedImage(const std::wstring& path) {
    static const wchar_t* const kAccepted[] = {L"jpg", L"jpeg", L"png", L"bmp", L"tif", L"tiff", L"gif"};
    std::wstring extension = GetFileExtStd(path);
    for (wchar_t& c : extension) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    for (const wchar_t* accepted : kAccepted) {
        if (extension == accepted) return true;
    }
    return false;
}

// --- activation ---

void CImage2PDFPart::OnInit() {
    ShowListOrDropArea(*this, kParamPanel, m_adapter->getCount() > 0);
    ResetTotalProgress(m_pTotalProgress, m_pTotalStatus);
    SComboBoxEx* outdir = FindChildComboBoxEx(L"cbx_outdir");
    FillOutputFolderCombo(outdir);
    outputMode = m_controller.settings.outputType != 0 ? CPageOutputFolder::kItemCustom
                                                        : CPageOutputFolder::kItemNextToSource;
    if (outdir != nullptr) outdir->SetCurSel(outputMode);
    m_batch.tally.Reset();
    m_adapter->UpdateHeaderText();
    if (m_bInitialised) {
        m_adapter->notifyDataSetChanged();
        return;
    }
    const CImage2PDFOutParam& settings = m_controller.settings;
    const struct {
        const wchar_t* name;
        int32_t value;
    } kOptions[] = {{L"checkCompressImage", settings.iscompressimage},
                    {L"checkUniformWidth", settings.isuniformwidth},
                    {L"checkOutputSinglePDF", settings.isoutputsinglepdf}};
    for (const auto& option : kOptions) {
        if (SWindow* box = FindChildByName(option.name); box != nullptr) box->SetCheck(option.value != 0);
    }
    BindHandlers();
    CopyOutputFromSettings();
    m_bInitialised = true;
}

void CImage2PDFPart::BindHandlers() {
    auto bindClick = [this](const wchar_t* name, bool (CImage2PDFPart::*handler)(EventArgs*)) {
        if (SWindow* w = FindChildByName(name); w != nullptr) w->SubscribeEvent(EVT_CMD, Subscriber(handler, this));
    };
    bindClick(L"btnDropfile", &CImage2PDFPart::OnAddFiles);
    bindClick(L"btnAdd", &CImage2PDFPart::OnAddFiles);
    bindClick(L"btnAddFolder", &CImage2PDFPart::OnAddFolder);
    bindClick(L"btnEmpty", &CImage2PDFPart::OnRemoveAll);
    bindClick(L"btnConvert", &CImage2PDFPart::OnStartOrCancel);
    bindClick(L"btn_opendir", &CImage2PDFPart::OnOpenOutputDir);
    bindClick(L"checkCompressImage", &CImage2PDFPart::OnOptionClicked);
    bindClick(L"checkUniformWidth", &CImage2PDFPart::OnOptionClicked);
    bindClick(L"checkOutputSinglePDF", &CImage2PDFPart::OnOptionClicked);
    // Only the user's picks: a selection the page makes itself asks nothing.
    m_output.Attach(FindChildComboBoxEx(L"cbx_outdir"), FindChildByName(L"btn_opendir"), MainHwnd(),
                    EVT_CB_SELCHANGING);
    m_output.SetChangeHook([this] { CopyOutputToSettings(); });
}

bool CImage2PDFPart::OnActivate(int /*moduleId*/, LPARAM /*argument*/) {
    SetTimer(MainHwnd(), kProgressTimer, kProgressTimerMs, nullptr);
    return true;
}

void CImage2PDFPart::UpdateListUi() {
    ShowListOrDropArea(*this, kParamPanel, m_adapter->getCount() > 0);
    m_adapter->UpdateHeaderText();
}

bool CImage2PDFPart::ConfirmSwitch(const std::wstring& targetTitle) {
    if (!CheckConvertIdle(m_batch.batchRunning, m_controller.manager.running.load(), false)) return false;
    if (m_adapter->getCount() > 0 && !AskSwitchAway(targetTitle)) return false;
    m_adapter->RemoveAll();
    if (m_adapter->getCount() != 0) return false;
    CopyOutputToSettings();
    m_controller.settings.Save();
    KillTimer(MainHwnd(), kProgressTimer);
    return true;
}

// --- options and output folder ---

bool CImage2PDFPart::OnOptionClicked(EventArgs* /*pEvt*/) {
    CImage2PDFOutParam& settings = m_controller.settings;
    auto ticked = [this](const wchar_t* name) {
        SWindow* box = FindChildByName(name);
        return box != nullptr && box->IsChecked() ? 1 : 0;
    };
    settings.iscompressimage = ticked(L"checkCompressImage");
    settings.isuniformwidth = ticked(L"checkUniformWidth");
    settings.isoutputsinglepdf = ticked(L"checkOutputSinglePDF");
    return true;
}

void CImage2PDFPart::CopyOutputToSettings() {
    m_controller.settings.outputdir = m_output.outputFolder;
    m_controller.settings.outputType = m_output.useCustomFolder;
}

void CImage2PDFPart::CopyOutputFromSettings() {
    m_output.outputFolder = m_controller.settings.outputdir;
    m_output.useCustomFolder = m_controller.settings.outputType;
    m_output.RefreshOutputDirCombo();
}

void CImage2PDFPart::OnOutputSettingChanged(bool /*createSubFolder*/) { CopyOutputFromSettings(); }

bool CImage2PDFPart::OnOpenOutputDir(EventArgs* /*pEvt*/) {
    OpenOutputFolder(MainHwnd(), m_output.outputFolder);
    return true;
}

// --- adding files ---

bool CImage2PDFPart::OnAddFiles(EventArgs* /*pEvt*/) {
    if (!CheckConvertIdle(m_batch.batchRunning, m_controller.manager.running.load(), true)) return true;
    const std::vector<COMDLG_FILTERSPEC>& filters = ImageFilters();
    PostPickedFiles(MainHwnd(), filters.data(), static_cast<UINT>(filters.size()), kModuleId);
    return true;
}

bool CImage2PDFPart::OnAddFolder(EventArgs* /*pEvt*/) {
    if (!CheckConvertIdle(m_batch.batchRunning, m_controller.manager.running.load(), true)) return true;
    PostPickedFolders(MainHwnd(), kModuleId);
    return true;
}

void CImage2PDFPart::OnDrop(HDROP hDrop) {
    OnDragLeave();
    if (hDrop == nullptr) {
        ShowUnreadableDropTip();
        return;
    }
    if (!CheckConvertIdle(m_batch.batchRunning, m_controller.manager.running.load(), true)) return;
    if (mainWindow != nullptr) mainWindow->LoadDroppedFiles(hDrop, kModuleId);
}

void CImage2PDFPart::OnDragEnter() { SetDropHover(FindChildByName(L"btnDropfile"), true); }

void CImage2PDFPart::OnDragLeave() { SetDropHover(FindChildByName(L"btnDropfile"), false); }

void CImage2PDFPart::LoadFiles(std::vector<std::wstring> paths) {
    RunFileListLoad(
        *this, paths,
        [this](const std::wstring& path) {
            return IsAcceptedImage(path) ? m_adapter->AddItem(path) : std::wstring(kReasonUnsupported);
        },
        m_bInitialised, [this] { return m_adapter->getCount() > 0; }, kModuleId);
}

bool CImage2PDFPart::OnRemoveAll(EventArgs* /*pEvt*/) {
    if (m_adapter->getCount() == 0) return true;
    if (!CheckConvertIdle(m_batch.batchRunning, m_controller.manager.running.load(), false)) return true;
    if (AskRemoveAll()) m_adapter->RemoveAll();
    return true;
}

// --- the batch run ---

void CImage2PDFPart::SetConvertCaption(const wchar_t* caption) {
    if (SWindow* button = FindChildByName(L"btnConvert"); button != nullptr) button->SetWindowText(Tr(caption));
}

bool CImage2PDFPart::OnStartOrCancel(EventArgs* /*pEvt*/) {
    if (SWindow* button = FindChildByName(L"btnConvert"); button != nullptr) button->KillFocus();
    if (m_batch.batchRunning) {
        m_controller.manager.CancelAll();
        CPageBatchRun::MaskUntilWorkersStop(&m_controller.manager.running);
        return true;
    }
    if (m_adapter->getCount() == 0) return true;
    CopyOutputToSettings();
    if (!m_controller.StartAll(m_adapter->rows.Snapshot())) return true;
    SetConvertCaption(L"取消转换");
    m_batch.batchRunning = true;
    m_adapter->notifyDataSetChanged();
    return true;
}

void CImage2PDFPart::OnTimer(UINT_PTR timerId) {
    IModulePart::OnTimer(timerId);  // every part hears every timer
    if (timerId != kProgressTimer) return;
    ShowTotalProgress(m_pTotalProgress, m_pTotalStatus, ComputeBatchProgress(m_adapter->rows.Snapshot()),
                      loading != 0);
    m_adapter->notifyDataSetChanged();
}

LRESULT CImage2PDFPart::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case kMsgMissionDone:
        if (lParam == 0) {
            if (wParam != 0) m_batch.OnFileFinished(*reinterpret_cast<const CImage2PDFItem*>(wParam));
            return 0;
        }
        if (m_batch.exiting) return 1;
        if (m_batch.ReportDue(m_controller.manager.running.load())) OnRunEnded();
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
        OnOutputSettingChanged(wParam != 0);
        return 0;
    default:
        // Not ours: the fan-out goes on.
        if (partWindow != nullptr) partWindow->SetMsgHandled(FALSE);
        return 0;
    }
}

void CImage2PDFPart::OnRunEnded() {
    const std::vector<std::shared_ptr<CImage2PDFItem>> items = m_adapter->rows.Snapshot();
    m_batch.ShowExportSummary(MainHwnd(), [&items] { return CPageBatchRun::FirstExistingOutput(items); });
    SetConvertCaption(L"批量转换");
    m_adapter->notifyDataSetChanged();
}

bool CImage2PDFPart::StopBeforeExit() {
    m_controller.manager.CancelAll();
    const bool closeNow = !m_batch.batchRunning && m_controller.manager.running.load() == 0;
    PostMessageW(MainHwnd(), SDlgMain::kMsgShowMask, 0, 0);
    KillTimer(MainHwnd(), kProgressTimer);
    m_batch.exiting = true;
    if (!closeNow) m_batch.BeginExitWait(&m_controller.manager.running);
    CopyOutputToSettings();
    m_controller.settings.Save();
    return closeNow;
}

void CImage2PDFPart::OnExitWaitDone() {
    m_batch.JoinExitWait();
    if (!m_batch.exiting) return;
    // The workers have let go: the rows are released here, on the UI thread.
    m_adapter->RemoveAll();
    exitApproved = true;
    PostMessageW(MainHwnd(), WM_CLOSE, 0, 0);
}
