/*
 * Joins the image page's controls to the back end behind Bll(): events become changes of fileArgs
 * or calls that load, start and remove items. The constructor announces the page to the back end
 * and attaches the list adapter; OnInit then fills the controls, starts the timer and binds the
 * handlers, the last only on its first run. Finished tasks arrive as messages in OnMessage, while
 * the progress timer copies the items, derives the total from them and redraws the rows. The timer
 * rests when nothing converts or loads, and list updates and starts wake it.
 */
#include "SPartMoudleImageController.h"

#include <memory>

#include "CConvertTask.h"
#include "CDlgModalStack.h"
#include "CDropTarget.h"
#include "CModuleRegistry.h"
#include "BatchProgressView.h"
#include "CTaskbarHelper.h"
#include "CiBllMain.h"
#include "DebugOutput.h"
#include "EventCBSelChanging.h"
#include "FileOps.h"
#include "OutputNaming.h"
#include "PageDropHint.h"
#include "ImgConvert.h"
#include "ImgParamFields.h"
#include "ImgRowLook.h"
#include "ImgTutorialLinks.h"
#include "ProductIdentity.h"
#include "SApplication.h"
#include "SComboBoxEx.h"
#include "SCtrlEditEx.h"
#include "SCtrlPart.h"
#include "SDlgMain.h"
#include "SDlgTipChina.h"
#include "SMgrTooltip.h"
#include "SProgress.h"
#include "SRichEdit.h"
#include "STooltip.h"
#include "ShellFolders.h"
#include "TextConvert.h"
#include "WideFormat.h"
#include "WindowOps.h"
#include "WindowTreeUtils.h"

using namespace SOUI;

namespace {

CiBllMain& Bll() { return CiBllMain::Instance(); }

// Null when there is no event or its sender is not a window; the handlers that need the sender
// then leave without changing a setting.
SWindow* Sender(EventArgs* pEvt) { return pEvt != nullptr ? sobj_cast<SWindow>(pEvt->sender) : nullptr; }

// Only a text change of the edit counts; the edit's other notifications do not.
bool IsTextChange(EventArgs* pEvt) {
    auto* evt = sobj_cast<EventRENotify>(pEvt);
    return evt != nullptr && evt->iNotify == EN_CHANGE;
}

std::wstring EditText(SWindow* edit) { return edit != nullptr ? edit->GetWindowText().str() : std::wstring(); }

// The caret goes behind the text after the program rewrote it.
void CaretToEnd(SWindow* edit) {
    // The cast gives null for a null edit as well as for a window that is no rich edit, so both
    // are passed over.
    if (auto* rich = dynamic_cast<SRichEdit*>(edit); rich != nullptr) {
        const int end = static_cast<int>(rich->GetWindowText().GetLength());
        rich->SetSel(end, end);
    }
}

}  // namespace

// The records hold control names instead of pointers: they are static and outlive any page, so the
// window is looked up at each use. The setters capture nothing, which lets them convert to plain
// function pointers, and reach the settings through Bll().
const SPartMoudleImageController::NumberField SPartMoudleImageController::kValRatio = {
    L"edit_cmpsValRatio", L"btn_ValRatio_up", L"btn_ValRatio_down", 100,
    [](int v) { (void)Bll().fileArgs.SetRatioQuality(v); }};
// The edit holds a percentage and the setting a fraction: 50 is stored as 0.5. The division is
// done in float and then widened, so 30 is handed over as about 0.30000001 and not as the double
// nearest 0.3. Code that reads the fraction back should round, not truncate or compare exactly.
const SPartMoudleImageController::NumberField SPartMoudleImageController::kSizeRatio = {
    L"edit_cmpsSizeRatio", L"btn_SizeRatio_up", L"btn_SizeRatio_down", 100,
    [](int v) { (void)Bll().fileArgs.SetRatioSize(static_cast<double>(static_cast<float>(v) / 100.0f)); }};
const SPartMoudleImageController::NumberField SPartMoudleImageController::kPixelWidth = {
    L"edit_cmpsPixelWidth", L"btn_PixelWidth_up", L"btn_PixelWidth_down", 49999,
    [](int v) { (void)Bll().fileArgs.SetPixelWidth(v); }};
const SPartMoudleImageController::NumberField SPartMoudleImageController::kPixelHeight = {
    L"edit_cmpsPixelHeight", L"btn_PixelHeight_up", L"btn_PixelHeight_down", 49999,
    [](int v) { (void)Bll().fileArgs.SetPixelHeight(v); }};

SPartMoudleImageController::SPartMoudleImageController(SDlgMain* mainWindow, SCtrlPart* partWindow)
    : SPartMoudleImageUi(mainWindow, partWindow) {
    // The conversion library keeps its scratch files in the process's scratch folder, in the
    // module's cache folder only when that cannot be made; what earlier versions left in the
    // cache folder goes now.
    const SStringW cache = GetImgCompressCacheDir();
    // The folder is made before its path goes to the library. An empty path skips the creation
    // here and the clean-up below, but the library is initialised all the same.
    if (!cache.IsEmpty()) (void)CreateDirTree(cache);
    wchar_t program[520] = {};
    GetModuleFileNameW(nullptr, program, 520);
    (void)OnInitMagick(ToUtf8(program).c_str(), ToUtf8(cache.str()).c_str(), 0);
    if (!cache.IsEmpty()) DeleteMagickTempFiles(cache.str());

    if (mainWindow != nullptr) m_hwndMain = mainWindow->GetHwnd();
    CiBllMain& bll = Bll();
    bll.SetPage(this);
    bll.taskMgr.SetOwnerWindow(m_hwndMain);
    // Looked up here already, because OnInit resets the bar and the status text before
    // InitControls fetches the same pointers again.
    proTotalProgress = FindChildProgress(L"proTotalProgress");
    txtTotalStatus = FindChildByName(L"txtTotalStatus");
    cbx_outdir = FindChildComboBoxEx(L"cbx_outdir");
    AttachAdapter();
}

// Only stores the maker; no page exists until the registry calls it. The maker returns a plain new
// object, so the caller takes over its ownership.
void SPartMoudleImageController::RegisterWithShell() {
    CModuleRegistry::SetModulePageMaker(kModuleId, [](SDlgMain* owner, SCtrlPart* partWindow) -> IModulePart* {
        return new SPartMoudleImageController(owner, partWindow);
    });
}

// --- activation ---

void SPartMoudleImageController::ShowListState() { SetListVisible(Bll().taskMgr.items.Count() > 0 ? 1 : 0); }

// Runs each time the page is shown. The steps down to the early return are repeated, the ones
// behind it happen once. m_initialised is set last, so LoadFiles, which hands the flag on from
// another thread, cannot report a ready page before the controls are filled and the handlers
// bound.
void SPartMoudleImageController::OnInit() {
    ShowListState();
    // Only a resting display: if the list still holds rows, the first tick of the timer started
    // below replaces it with their real total.
    if (proTotalProgress != nullptr) proTotalProgress->SetValue(0);
    if (txtTotalStatus != nullptr) txtTotalStatus->SetWindowText(Tr(L"无转换任务"));
    if (CTaskbarHelper* taskbar = CTaskbarHelper::GetInstance(); taskbar != nullptr) taskbar->ClearProgress();

    if (SComboBoxEx* outdir = FindChildComboBoxEx(L"cbx_outdir"); outdir != nullptr) {
        // The combo keeps its entries between two showings, so they are added only while it is
        // empty. Their order matters, because the selection below is made by the item indexes of
        // CPageOutputFolder.
        if (outdir->GetCount() == 0 && outdir->GetListBox() != nullptr) {
            outdir->GetListBox()->AddString(Tr(L"软件路径"), -1, 0);
            outdir->GetListBox()->AddString(Tr(L"与源文件目录相同"), -1, 1);
            outdir->GetListBox()->AddString(Tr(L"自定义目录"), -1, 2);
        }
        // Any outputType other than zero means the custom folder; zero means the folder of the
        // source file.
        const int choice = Bll().fileArgs.working.outputType != 0 ? CPageOutputFolder::kItemCustom
                                                                   : CPageOutputFolder::kItemNextToSource;
        outdir->SetCurSel(choice);
        m_lastOutputChoice = choice;
    }
    // Attached on the first run only, and before RefreshOutputDir, which works on the combo
    // through m_output.
    if (!m_initialised.load()) {
        if (mainWindow != nullptr) m_hwndMain = mainWindow->GetHwnd();
        m_output.Attach(FindChildComboBoxEx(L"cbx_outdir"), FindChildByName(L"btn_opendir"), m_hwndMain,
                        EVT_CB_SELCHANGING);
    }
    RefreshOutputDir();
    if (m_initialised.load()) {
        // The page is shown again: its timer ticks until nothing runs or loads.
        SetTimer(m_hwndMain, kProgressTimer, kProgressTimerMs, nullptr);
        // The flag has to agree with the timer that was just started; left true, the next wake
        // would set the timer again and put off its tick. The header and the rows are then
        // refreshed by hand, as the list may have changed while another page was shown.
        m_progressResting = false;
        UpdateHeaderText();
        RefreshList();
        return;
    }
    InitControls();
    // InitControls has just disabled the right-hand panel, so the list state is applied a second
    // time to enable it again when there are items.
    ShowListState();
    // The pointer is set by InitControls, so this step cannot move above it.
    if (win_image_dropall != nullptr) {
        auto* target = new CDropTarget(this);
        RegisterDropTargetTree(win_image_dropall, target);
        target->Release();  // the registrations hold their own references
    }
    UpdateHeaderText();
    // Done before BindHandlers, so filling the controls for the first time reaches no handler of
    // this page, and before SetInitialStepButtons, which reads the numbers back from the edits.
    ApplySettingsToControls(Bll().fileArgs.working);
    SetTimer(m_hwndMain, kProgressTimer, kProgressTimerMs, nullptr);
    BindHandlers();
    SetHelpTips();
    SetInitialStepButtons();
    m_initialised.store(true);
}

// A name that the layout lacks is skipped without a message, so a renamed control simply stops
// responding. Names here and in the layout must be changed together.
void SPartMoudleImageController::BindHandlers() {
    auto bind = [this](const wchar_t* name, int event, bool (SPartMoudleImageController::*handler)(EventArgs*)) {
        if (SWindow* w = FindChildByName(name); w != nullptr) w->SubscribeEvent(event, Subscriber(handler, this));
    };
    bind(L"btn_img_addfile", EVT_CMD, &SPartMoudleImageController::OnAddFiles);
    // The drop area shown in place of an empty list also works as an add button.
    bind(L"btnDropfile", EVT_CMD, &SPartMoudleImageController::OnAddFiles);
    bind(L"btn_img_addfolder", EVT_CMD, &SPartMoudleImageController::OnAddFolder);
    bind(L"btnEmpty", EVT_CMD, &SPartMoudleImageController::OnRemoveAll);
    bind(L"btn_img_convert", EVT_CMD, &SPartMoudleImageController::OnStartClick);
    // Both links share one handler, which tells them apart by the sender's name.
    bind(L"lnk_helper", EVT_CMD, &SPartMoudleImageController::OnTutorialLink);
    bind(L"lnk_cmpsSize_helper", EVT_CMD, &SPartMoudleImageController::OnTutorialLink);
    // The radios of a group share one handler as well; it reads the choice from the user data of
    // the clicked radio, not from its name.
    for (const wchar_t* name : {L"radio_cmpsKeepFmt", L"radio_cmpsJPG", L"radio_cmpsPNG", L"radio_cmpsBMP"}) {
        bind(name, EVT_CMD, &SPartMoudleImageController::OnFormatRadioClick);
    }
    for (const wchar_t* name : {L"radio_cmpsValFast", L"radio_cmpsRatio", L"radio_cmpsPixel", L"radio_cmpsSize"}) {
        bind(name, EVT_CMD, &SPartMoudleImageController::OnModeRadioClick);
    }
    bind(L"cbx_cmpsValFast", EVT_CB_SELCHANGE, &SPartMoudleImageController::OnLevelSelChange);
    bind(L"btn_ValRatio_up", EVT_CMD, &SPartMoudleImageController::OnValRatioSpin);
    bind(L"btn_ValRatio_down", EVT_CMD, &SPartMoudleImageController::OnValRatioSpin);
    // This event carries every notification of the edit, so the change handlers filter it with
    // IsTextChange.
    bind(L"edit_cmpsValRatio", EVT_RE_NOTIFY, &SPartMoudleImageController::OnValRatioChange);
    bind(L"btn_SizeRatio_up", EVT_CMD, &SPartMoudleImageController::OnSizeRatioSpin);
    bind(L"btn_SizeRatio_down", EVT_CMD, &SPartMoudleImageController::OnSizeRatioSpin);
    bind(L"edit_cmpsSizeRatio", EVT_RE_NOTIFY, &SPartMoudleImageController::OnSizeRatioChange);
    bind(L"btn_PixelWidth_up", EVT_CMD, &SPartMoudleImageController::OnPixelWidthSpin);
    bind(L"btn_PixelWidth_down", EVT_CMD, &SPartMoudleImageController::OnPixelWidthSpin);
    bind(L"edit_cmpsPixelWidth", EVT_RE_NOTIFY, &SPartMoudleImageController::OnPixelWidthChange);
    bind(L"btn_PixelHeight_up", EVT_CMD, &SPartMoudleImageController::OnPixelHeightSpin);
    bind(L"btn_PixelHeight_down", EVT_CMD, &SPartMoudleImageController::OnPixelHeightSpin);
    bind(L"edit_cmpsPixelHeight", EVT_RE_NOTIFY, &SPartMoudleImageController::OnPixelHeightChange);
    bind(L"edit_cmpsSize", EVT_RE_NOTIFY, &SPartMoudleImageController::OnFileSizeChange);
    bind(L"cbbx_size_unit", EVT_CB_SELCHANGE, &SPartMoudleImageController::OnSizeUnitSelChange);
    bind(L"btn_opendir", EVT_CMD, &SPartMoudleImageController::OnOpenDirClick);
    // cbx_outdir: the shared output-folder handling (the user's picks only), bound in OnInit.
    // The user's choice and a folder from the picker go into the working settings.
    m_output.SetChangeHook([this] {
        // Only a changed folder is copied on to stored; a new output type alone stays in working.
        // The copy takes the whole of working, so an output type chosen earlier goes along with
        // the next folder.
        CiFileArgCmps& args = Bll().fileArgs;
        args.working.outputType = m_output.useCustomFolder;
        const SStringW dir(m_output.outputFolder.c_str());
        if (dir != args.working.dir) {
            args.working.dir = dir;
            args.stored = args.working;
        }
    });
}

void SPartMoudleImageController::SetHelpTips() {
    // One tooltip window serves all the help buttons, and it is kept in a member so that a further
    // call would not make another.
    if (m_helpTooltip == nullptr) {
        auto* tooltip = new STooltip();
        if (tooltip->CreateTipWindow()) {
            m_helpTooltip = tooltip;
        } else {
            // Once created, the window owns and deletes its object; without a window that never
            // happens, so it is deleted here.
            delete tooltip;
        }
    }
    // Null when there is no main window or its tooltip manager is of another type. The buttons
    // then still get their text, but are not tied to the tooltip window made above.
    SMgrTooltip* manager = mainWindow != nullptr ? dynamic_cast<SMgrTooltip*>(mainWindow->GetToolTip()) : nullptr;
    const struct {
        const wchar_t* button;
        const wchar_t* tip;
    } tips[] = {
        {L"btn_helpVal", L"范围：1－100，压缩强度越高，导出的文件越小，图片清晰度也会越低"},
        {L"btn_helpRatio", L"范围：1－100，输入值后会按当前宽高进行比例换算，并进行压缩"},
        {L"btn_title_help_pixel", L"部分格式暂不支持原格式导出，将默认导出为JPG格式"},
        {L"btn_helpSize", L"图片格式为JPG格式时效果最佳"},
    };
    for (const auto& t : tips) {
        SWindow* button = FindChildByName(t.button);
        if (button == nullptr) continue;
        button->SetToolTipText(Tr(t.tip));
        if (manager != nullptr && m_helpTooltip != nullptr) manager->SetToolTip(button, m_helpTooltip);
    }
}

void SPartMoudleImageController::SetButtons(const NumberField& field, bool upEnabled, bool downEnabled) {
    if (SWindow* up = FindChildByName(field.up); up != nullptr) up->EnableWindow(upEnabled ? TRUE : FALSE, TRUE);
    if (SWindow* down = FindChildByName(field.down); down != nullptr) {
        down->EnableWindow(downEnabled ? TRUE : FALSE, TRUE);
    }
}

// Applies the limits to the numbers the edits already show: in a field with a maximum of 100, the
// value 1 leaves only the up button enabled, 100 only the down button, and 50 both.
void SPartMoudleImageController::SetInitialStepButtons() {
    for (const NumberField* field : {&kValRatio, &kSizeRatio, &kPixelWidth, &kPixelHeight}) {
        const int v = NumberFieldValue(EditText(FindChildByName(field->edit)));
        SetButtons(*field, v < field->max, v > 1);
    }
}

bool SPartMoudleImageController::OnActivate(int /*moduleId*/, LPARAM /*argument*/) {
    ShowListState();
    return true;
}

void SPartMoudleImageController::WakeProgressTimer() {
    if (!m_progressResting) return;
    m_progressResting = false;
    // SetTimer with an id that is already in use replaces that timer, so repeated wakes never add
    // up to several timers.
    SetTimer(m_hwndMain, kProgressTimer, kProgressTimerMs, nullptr);
}

void SPartMoudleImageController::UpdateListUi() {
    WakeProgressTimer();  // its next tick draws the rows that came
    ShowListState();
    UpdateHeaderText();
}

bool SPartMoudleImageController::ConfirmSwitch(const std::wstring& targetTitle) {
    // Zero means the page stays, so its timer must go on untouched.
    if (Bll().ConfirmSwitch(targetTitle) == 0) return false;
    // A page that is left hears no tick: its timer stops until the page is shown again, and
    // nothing wakes it meanwhile (rows loaded for the next page are still announced to this one).
    KillTimer(m_hwndMain, kProgressTimer);
    // Cleared although the timer stands still: WakeProgressTimer acts only on true, so list
    // updates cannot restart the timer of a page that was left. OnInit starts it again.
    m_progressResting = false;
    return true;
}

bool SPartMoudleImageController::StopBeforeExit() { return Bll().ClearCache() != 0; }

bool SPartMoudleImageController::IsConverting() const {
    return Bll().HasState(CiBllMain::BLL_CONVERTING) || Bll().taskMgr.HasAnyConversion();
}

void SPartMoudleImageController::OnOutputSettingChanged(bool /*createSubFolder*/) { RefreshOutputDir(); }

// --- messages and the progress timer ---

LRESULT SPartMoudleImageController::OnMessage(UINT msg, WPARAM wParam, LPARAM /*lParam*/) {
    switch (msg) {
    case kMsgProgressTick:
        UpdateProgress();
        return 0;
    case CConvertTask::kMsgResult: {
        // The message hands over a heap object in wParam, and the receiver has to free it. The
        // unique_ptr does so after the handling, and a null pointer is passed over.
        std::unique_ptr<CImgTaskResult> result(reinterpret_cast<CImgTaskResult*>(wParam));
        if (result) {
            Bll().OnItemResult(result.get());
            // Read back by key after OnItemResult, so the debug line shows the row as it stands
            // once the result has been taken in.
            const CiImageItem item = Bll().taskMgr.items.GetByKey(result->inputPath);
            OutputDebugStringW(win32::FormatW(L"image finished: result %d, cancelled %d: %s\n", item.result,
                                              result->cancelled, result->inputPath.str())
                                   .c_str());
        }
        return 0;
    }
    case CPageOutputFolder::kMsgChooseOutputDir:
        m_output.ChooseCustomOutputDir();
        return 0;
    case SDlgMain::kMsgModuleSwitched:
        RefreshOutputDir();
        return 0;
    case kMsgOutputSettingChanged:
        RefreshOutputDir();
        return 0;
    case CTaskPool::kMsgWorkersIdle:
        // The message may arrive when the main window is already gone, hence the test before it is
        // brought forward. The back end is told in either case.
        if (IsWindow(m_hwndMain)) (void)ActivateWindow(m_hwndMain);
        Bll().OnAllTasksDone();
        return 0;
    default:
        // Not ours: the fan-out goes on.
        if (partWindow != nullptr) partWindow->SetMsgHandled(FALSE);
        return 0;
    }
}

void SPartMoudleImageController::OnTimer(UINT_PTR timerId) {
    IModulePart::OnTimer(timerId);  // every part hears every timer
    if (timerId != kProgressTimer) return;
    // SendMessageW returns only after the tick was handled, so the last state of the rows and the
    // total is drawn before the timer may be stopped below. PostMessageW would lose that order.
    SendMessageW(m_hwndMain, kMsgProgressTick, 0, 0);
    // Nothing converts or loads: the list stays as drawn (whichever page is current), and the
    // timer would only wake the program.
    if (!Bll().HasState(CiBllMain::BLL_CONVERTING) && loading == 0) {
        KillTimer(m_hwndMain, kProgressTimer);
        m_progressResting = true;
    }
}

void SPartMoudleImageController::UpdateProgress() {
    std::vector<CiImageItem> items;
    CiImageList& list = Bll().taskMgr.items;
    // The total is worked out from copies taken in one go, so the calculation never touches the
    // live list.
    for (int i = 0; i < list.Count(); ++i) items.push_back(list.GetAt(i));
    const BatchProgress total = ImgBatchProgress(items);
    // The loading flag goes along because the items alone do not show that more rows are still on
    // their way.
    ShowBatchProgress(total, proTotalProgress, txtTotalStatus, loading != 0);
    RefreshList();
}

// Shows the final total without waiting for a tick, which may be up to 800 ms away, and paints at
// once so that it is on the screen before the caller goes on.
void SPartMoudleImageController::ShowRunEnd() {
    UpdateProgress();
    if (mainWindow != nullptr) mainWindow->PaintNow();
}

// --- files ---

void SPartMoudleImageController::LoadFiles(std::vector<std::wstring> paths) {
    // Runs on the loading dialog's thread, so no control is touched here. The back end gets the
    // ready flag and the window handle as values.
    Bll().LoadFiles(*this, paths, m_initialised.load(), m_hwndMain);
}

void SPartMoudleImageController::OnDrop(HDROP hDrop) {
    // A drop ends the drag without a separate leave call, so the highlight of the drop area has to
    // be taken off here.
    OnDragLeave();
    // What was dragged held no file list, for example plain text; the user gets a hint and the
    // list stays as it is.
    if (hDrop == nullptr) {
        ShowNoFileListTip();
        return;
    }
    // No busy check: files dropped during a batch wait as "待处理".
    if (mainWindow != nullptr) mainWindow->LoadDroppedFiles(hDrop, kModuleId);
    UpdateHeaderText();
}

void SPartMoudleImageController::OnDragEnter() { SetDropZoneHover(FindChildByName(L"btnDropfile"), true); }

void SPartMoudleImageController::OnDragLeave() { SetDropZoneHover(FindChildByName(L"btnDropfile"), false); }

bool SPartMoudleImageController::OnAddFiles(EventArgs* /*pEvt*/) {
    (void)Bll().AddFiles();
    UpdateHeaderText();
    return true;
}

bool SPartMoudleImageController::OnAddFolder(EventArgs* /*pEvt*/) {
    (void)Bll().AddFolder();
    UpdateHeaderText();
    return true;
}

bool SPartMoudleImageController::OnRemoveAll(EventArgs* /*pEvt*/) {
    (void)Bll().RemoveAll();
    UpdateHeaderText();
    UpdateProgress();  // the timer may rest: the total follows the list at once
    return true;
}

bool SPartMoudleImageController::OnStartClick(EventArgs* /*pEvt*/) {
    if (SWindow* button = FindChildByName(L"btn_img_convert"); button != nullptr) button->KillFocus();
    Bll().OnStart();
    // Comes after OnStart: a timer woken before the converting state is set could tick, find
    // nothing running and rest again.
    WakeProgressTimer();
    return true;
}

bool SPartMoudleImageController::OnTutorialLink(EventArgs* pEvt) {
    SWindow* sender = Sender(pEvt);
    // Anything but lnk_helper, a missing sender included, opens the target size page. The base
    // address is loaded at each click.
    const bool first = sender != nullptr && sender->GetName() == L"lnk_helper";
    (void)OpenTutorialPage(ProductIdentity::Load().webSiteBase, first ? kImgTutorialPage : kImgTargetSizeTutorialPage);
    return true;
}

// --- row buttons ---

bool SPartMoudleImageController::OpenOutput(int row) { return Bll().OpenItem(row); }

bool SPartMoudleImageController::RemoveItem(int row) {
    const bool removed = Bll().RemoveItemAt(row);
    // A refused removal leaves the list as it was, so neither the header count nor the total needs
    // an update.
    if (!removed) return false;
    UpdateHeaderText();
    UpdateProgress();
    return true;
}

int SPartMoudleImageController::StartOrCancelItem(int row, const SStringW& path, int runState) {
    // The back end decides between start and cancel from the run state the row had when clicked,
    // and its answer is returned for the row to show. A single started row needs ticks just as a
    // whole batch does, hence the wake.
    const int state = Bll().StartItem(row, path, runState);
    WakeProgressTimer();
    return state;
}

// --- the parameter panel ---

bool SPartMoudleImageController::OnModeRadioClick(EventArgs* pEvt) {
    SWindow* sender = Sender(pEvt);
    if (sender == nullptr) return true;
    const int mode = static_cast<int>(sender->GetUserData());
    CiFileArgCmps& args = Bll().fileArgs;
    // The mode also indexes the tables of radios and panels in ApplySettingsToControls, so only 0
    // to 3 may be stored. A click on the current mode changes nothing.
    if (mode < 0 || mode > 3 || mode == args.working.mode) return true;
    args.working.mode = mode;
    args.stored = args.working;
    // Shows the panel of the new mode and hides the other three; the edits are rewritten from the
    // settings on the way.
    ApplySettingsToControls(args.working);
    return true;
}

bool SPartMoudleImageController::OnFormatRadioClick(EventArgs* pEvt) {
    SWindow* sender = Sender(pEvt);
    if (sender == nullptr) return true;
    // The order must match the user data of the radios: 0 keeps the format, 1 is jpg, 2 png and 3
    // bmp. The value is unsigned, so a negative one turns into a huge number, fails the test below
    // and falls back to jpg.
    static const wchar_t* const kExtensions[] = {L"keepfmt", L"jpg", L"png", L"bmp"};
    const ULONG_PTR data = sender->GetUserData();
    (void)Bll().fileArgs.SetFormat(data < 4 ? kExtensions[data] : L"jpg");
    ApplySettingsToControls(Bll().fileArgs.working);
    return true;
}

bool SPartMoudleImageController::OnLevelSelChange(EventArgs* /*pEvt*/) {
    // ApplySettingsToControls also moves this selection; that is no choice of the user and must
    // not be stored.
    if (m_applyingSettings) return true;
    SComboBoxEx* combo = FindChildComboBoxEx(L"cbx_cmpsValFast");
    if (combo == nullptr || combo->GetListBox() == nullptr || combo->GetCurSel() < 0) return true;
    // The level comes from the item data, not from the position, because levels without a title
    // are missing from the list: with titles for 0 and 2 only, position 1 stands for level 2.
    const int level = static_cast<int>(combo->GetListBox()->GetItemData(combo->GetCurSel()));
    CiFileArgCmps& args = Bll().fileArgs;
    if (level != args.working.fastQuality) {
        args.working.fastQuality = level;
        args.stored = args.working;
    }
    return true;
}

// Serves all the step buttons. StepNumberField works out the new value and says separately whether
// to store it and whether to rewrite the edit, so the rules for bounds stay out of the page.
bool SPartMoudleImageController::StepField(const NumberField& field, EventArgs* pEvt) {
    SWindow* sender = Sender(pEvt);
    SWindow* edit = FindChildByName(field.edit);
    if (sender == nullptr || edit == nullptr) return true;
    // Any sender other than the field's up button counts as down, so only the two buttons of this
    // field may be bound here.
    const int delta = sender->GetName() == field.up ? 1 : -1;
    const NumberFieldOutcome out = StepNumberField(EditText(edit), delta, field.max);
    SetButtons(field, out.upEnabled, out.downEnabled);
    if (out.store) field.store(out.value);
    if (out.rewrite) edit->SetWindowText(SStringW(out.text));
    return true;
}

// Runs at each change of the text while the user types, so half-typed numbers pass through here
// too; TypeNumberField decides what is stored and what is corrected.
bool SPartMoudleImageController::TypeField(const NumberField& field, EventArgs* pEvt) {
    if (m_applyingSettings || !IsTextChange(pEvt)) return true;
    SWindow* edit = FindChildByName(field.edit);
    if (edit == nullptr) return true;
    const NumberFieldOutcome out = TypeNumberField(EditText(edit), field.max);
    SetButtons(field, out.upEnabled, out.downEnabled);
    if (out.store) field.store(out.value);
    if (out.rewrite) {
        edit->SetWindowText(SStringW(out.text));
        // Replacing the text loses the caret position, and the next digit typed would land in the
        // wrong place.
        CaretToEnd(edit);
    }
    return true;
}

// BindHandlers needs member functions that take just the event, so each of these adds the record
// of its field to the shared code.
bool SPartMoudleImageController::OnValRatioSpin(EventArgs* pEvt) { return StepField(kValRatio, pEvt); }
bool SPartMoudleImageController::OnValRatioChange(EventArgs* pEvt) { return TypeField(kValRatio, pEvt); }
bool SPartMoudleImageController::OnSizeRatioSpin(EventArgs* pEvt) { return StepField(kSizeRatio, pEvt); }
bool SPartMoudleImageController::OnSizeRatioChange(EventArgs* pEvt) { return TypeField(kSizeRatio, pEvt); }
bool SPartMoudleImageController::OnPixelWidthSpin(EventArgs* pEvt) { return StepField(kPixelWidth, pEvt); }
bool SPartMoudleImageController::OnPixelWidthChange(EventArgs* pEvt) { return TypeField(kPixelWidth, pEvt); }
bool SPartMoudleImageController::OnPixelHeightSpin(EventArgs* pEvt) { return StepField(kPixelHeight, pEvt); }
bool SPartMoudleImageController::OnPixelHeightChange(EventArgs* pEvt) { return TypeField(kPixelHeight, pEvt); }

// Used for a new text and for a new unit alike. After a change of unit the same number is read
// again under that unit, so the stored byte size changes although the text may stay.
void SPartMoudleImageController::StoreTargetSize(int unit) {
    SWindow* edit = FindChildByName(L"edit_cmpsSize");
    if (edit == nullptr) return;
    const TargetSizeOutcome out = TypeTargetSize(EditText(edit), unit);
    if (out.rewrite) edit->SetWindowText(SStringW(out.text));
    (void)Bll().fileArgs.SetFileSize(out.bytes);
    CaretToEnd(edit);
}

bool SPartMoudleImageController::OnFileSizeChange(EventArgs* pEvt) {
    if (m_applyingSettings || !IsTextChange(pEvt)) return true;
    SComboBoxEx* unit = FindChildComboBoxEx(L"cbbx_size_unit");
    // The position in the combo is the unit itself, 0 for KB and 1 for MB as InitControls adds
    // them; without the combo the number counts as KB.
    StoreTargetSize(unit != nullptr ? unit->GetCurSel() : 0);
    return true;
}

bool SPartMoudleImageController::OnSizeUnitSelChange(EventArgs* /*pEvt*/) {
    // Without this test, a unit set by ApplySettingsToControls could send the displayed text back
    // through the parser and replace the stored byte size with it.
    if (m_applyingSettings) return true;
    SComboBoxEx* unit = FindChildComboBoxEx(L"cbbx_size_unit");
    StoreTargetSize(unit != nullptr ? unit->GetCurSel() : 0);
    return true;
}

bool SPartMoudleImageController::OnOpenDirClick(EventArgs* /*pEvt*/) {
    (void)Bll().OpenOutputDir(m_hwndMain, SStringW());
    return true;
}
