/*
 * Runs the main window: it builds the caption and bottom parts, switches between the home cards
 * and the module pages, and turns drops and launches into loads. A load travels as a posted
 * kMsgLoadFiles that owns a heap list of names; OnLoadFiles takes it back and either runs a modal
 * loading dialog or queues it. The page's end message then reaches OnLoadFilesDone, which closes
 * that dialog, reports the failures and brings the page up. m_pLoadingDlg, m_loadWaitsForLoader
 * and m_loadQueue together keep loads one at a time. Launch arguments wait under m_argsMutex until
 * the start-up chain is done. Closing goes through OnClose, which may ask first and lets the
 * current page stop its work before the window is destroyed.
 */
#include "SDlgMain.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "CDlgModalStack.h"
#include "CDropTarget.h"
#include "CModuleRegistry.h"
#include "CTaskbarHelper.h"
#include "DebugOutput.h"
#include "DroppedPaths.h"
#include "FileOps.h"
#include "HandOffServer.h"
#include "IModulePart.h"
#include "ListFile.h"
#include "MainWindowHandle.h"
#include "PendingArgs.h"
#include "ProgramFolders.h"
#include "SApplication.h"
#include "SButton.h"
#include "SCtrlPart.h"
#include "SDlgErrorResult.h"
#include "SDlgFileComSet.h"
#include "SDlgLoadingFiles.h"
#include "SDlgMoDal.h"
#include "SDlgTipChina.h"
#include "SEventIds.h"
#include "SEvents.h"
#include "SHostMsgIds.h"
#include "SPartBottom.h"
#include "SPartCaption.h"
#include "STabCtrl.h"
#include "SystemInfo.h"
#include "UiDispatcher.h"
#include "WideFormat.h"
#include "WindowOps.h"
#include "WindowTreeUtils.h"

using namespace SOUI;

namespace {

constexpr int kBackButtonId = 1000;
// Card ids and tab ids are ranges with both ends included. They only say what kind of button was
// used; the module itself is read from the widget's user data.
constexpr int kFirstCardId = 101;
constexpr int kLastCardId = 110;
constexpr int kFirstTabId = 1001;
constexpr int kLastTabId = 1010;
// Low words of WM_COMMAND, handled in ProcessMessage only when the high word is 0, as it is for a
// menu choice.
constexpr WPARAM kCmdSettings = 14;
constexpr WPARAM kCmdHide = 41;
constexpr WPARAM kCmdToggle = 42;
constexpr WPARAM kCmdClose = 43;
// The close question's end when it no longer says what closing does.
constexpr INT_PTR kCloseQuestionOutdated = 3;
// The busy mask sits inside the main window's shadow frame.
constexpr int kMaskInset = 7;

// 0 is no module: OnDrop uses it for a drop that hit no widget, and it fails here.
bool IsModuleId(int id) { return id >= 1 && id <= 10; }

// A function-local static, built on the first call whatever order other statics are built in. A
// window still in it at program end is deleted then.
std::unique_ptr<SDlgMain>& InstanceSlot() {
    static std::unique_ptr<SDlgMain> instance;
    return instance;
}

bool IsCardId(int id) { return id >= kFirstCardId && id <= kLastCardId; }
bool IsTabId(int id) { return id >= kFirstTabId && id <= kLastTabId; }

// The first child of class "text" whose name contains `part`, searched depth first.
SWindow* FindTextChild(SWindow* parent, const wchar_t* part) {
    // The kit counts children from 1, so the loop includes GetChildrenCount() itself.
    for (int i = 1; i <= parent->GetChildrenCount(); ++i) {
        SWindow* child = parent->GetChild(i);
        if (child->IsClass(L"text") && child->GetName().Find(part) >= 0) return child;
        if (SWindow* found = FindTextChild(child, part); found != nullptr) return found;
    }
    return nullptr;
}

}  // namespace

// Only names the layout. The window comes from Create in Instance, and the parts, registry and
// tabs are filled in by OnInitDialog.
SDlgMain::SDlgMain() : SDlgBaseWnd(L"LAYOUT:XML_MAINWND") {}

// The first call makes the window; a later one only passes its arguments to the existing window.
// Fewer than two arguments carry no list file, so there is nothing to keep for later.
SDlgMain* SDlgMain::Instance(std::vector<std::wstring> arguments) {
    std::unique_ptr<SDlgMain>& slot = InstanceSlot();
    if (slot != nullptr) {
        if (arguments.size() >= 2) slot->SetPendingArgs(arguments);
        return slot.get();
    }
    // The slot is filled before Create, so GetInstance() already answers while creation and
    // WM_INITDIALOG are running.
    slot.reset(new SDlgMain());
    SDlgMain* wnd = slot.get();
    wnd->Create(nullptr);
    // The dispatcher, the global handle and the modal stack get the window before WM_INITDIALOG,
    // because that message runs the start-up chain, which may need them.
    UiDispatcher::Instance().SetTargetWindow(wnd->m_hWnd);
    SetMainWindowHandle(wnd->m_hWnd);
    CDlgModalStack::Instance().RegisterWindow(wnd->m_hWnd);
    // Sent, not posted: OnInitDialog has finished by the time the window is centred and shown.
    wnd->SendMessage(WM_INITDIALOG, 0, 0);
    wnd->CenterWindow(nullptr);
    // A refused launch shows the window normally, like a start without arguments; only a launch
    // that was taken starts minimized.
    if (arguments.size() < 2 || wnd->SetPendingArgs(arguments) != kHandOffTaken) {
        wnd->ShowWindow(SW_SHOWNORMAL);
    } else {
        // The start-up chain shows it once the arguments can be taken.
        wnd->ShowWindow(SW_MINIMIZE);
    }
    return wnd;
}

// Null before the first Instance() call and after DeleteInstance(), and also while the destructor
// runs from there, since reset empties the slot before it deletes.
SDlgMain* SDlgMain::GetInstance() { return InstanceSlot().get(); }

void SDlgMain::DeleteInstance() { InstanceSlot().reset(); }

SDlgMain::~SDlgMain() {
    // First, so the accept thread no longer touches the window.
    m_pHandOff.reset();
    CTaskbarHelper::DestroyInstance();
    if (m_pMask != nullptr && m_pMask->IsWindow()) m_pMask->DestroyWindow();
    m_pMask.reset();
    // The stored pointer may outlive its control, so the control is looked up again by its swnd
    // and the handler detached only when both still agree. It has to be detached before the
    // handler object is deleted below.
    if (m_pCaptionPartWnd != nullptr && SWindow::GetWindowFromSwnd(m_captionSwnd) == m_pCaptionPartWnd) {
        m_pCaptionPartWnd->SetPartHandler(nullptr);
    }
    delete m_pCaption;
    m_pCaption = nullptr;
    if (m_pBottomPartWnd != nullptr && SWindow::GetWindowFromSwnd(m_bottomSwnd) == m_pBottomPartWnd) {
        m_pBottomPartWnd->SetPartHandler(nullptr);
    }
    delete m_pBottom;
    m_pBottom = nullptr;
    // The shared handles are cleared only while they still name this window.
    if (MainWindowHandle() == m_hWnd) SetMainWindowHandle(nullptr);
    if (UiDispatcher::Instance().GetTargetWindow() == m_hWnd) UiDispatcher::Instance().SetTargetWindow(nullptr);
    std::lock_guard<std::mutex> lock(m_argsMutex);
    m_pendingArgs.clear();
}

// The order matters: the parts are found and registered, their handler objects made, their layouts
// set through src, and only then are the handlers attached and sent WM_INITDIALOG.
LRESULT SDlgMain::OnInitDialog() {
    CTaskbarHelper::CreateInstance(m_hWnd);
    m_pCaptionPartWnd = FindChildByName2<SCtrlPart>(L"part_caption");
    m_pBottomPartWnd = FindChildByName2<SCtrlPart>(L"part_bottom");
    if (m_pCaptionPartWnd != nullptr) m_captionSwnd = m_pCaptionPartWnd->GetSwnd();
    RegisterPart(m_pCaptionPartWnd);
    RegisterPart(m_pBottomPartWnd);
    if (m_pCaptionPartWnd != nullptr) m_pCaption = new SPartCaption(this, m_pCaptionPartWnd);
    // Loads the advertisement library: the program ends here without it.
    if (m_pBottomPartWnd != nullptr) {
        m_pBottom = new SPartBottom(this, m_pBottomPartWnd);
        m_bottomSwnd = m_pBottomPartWnd->GetSwnd();
    }
    if (m_pCaptionPartWnd != nullptr) m_pCaptionPartWnd->SetAttribute(L"src", L"LAYOUT:part_main_caption_own");
    if (m_pBottomPartWnd != nullptr) m_pBottomPartWnd->SetAttribute(L"src", L"LAYOUTGLOBAL:part_main_bottom");
    if (m_pBottom != nullptr) m_pBottom->SetButtonSkins(L"own_btn_web", L"own_btn_customer", L"own_btn_update");
    if (m_pCaptionPartWnd != nullptr) {
        m_pCaptionPartWnd->SetPartHandler(m_pCaption);
        // The caption's initialisation runs the start-up chain.
        m_pCaptionPartWnd->SSendMessage(WM_INITDIALOG, 0, 0);
    }
    if (m_pBottomPartWnd != nullptr) {
        m_pBottomPartWnd->SetPartHandler(m_pBottom);
        m_pBottomPartWnd->SSendMessage(WM_INITDIALOG, 0, 0);
    }
    // Made after the caption has run the start-up chain, so code reachable from there meets a null
    // m_pRegistry. That is one reason the methods below test it.
    m_pRegistry = new CModuleRegistry(this);
    m_pTabHome = FindChildByName2<STabCtrl>(L"tab_home");
    m_pTabModule = FindChildByName2<STabCtrl>(L"tab_moudle");
    // Until this is set OnSize returns at once, so a WM_SIZE that comes while the window is being
    // built does not look for the caption buttons.
    m_bLayoutReady = true;
    CreateBusyMask();
    HookEditControls(GetRoot());
    RegisterCardDropTargets();
    // Last, so a launch handed over from here on finds the registry, tabs and mask in place.
    StartHandOffServer();
    return 0;
}

// The mask is created without size and without WS_VISIBLE, then fitted to the window; kMsgShowMask
// shows it. If creation fails m_pMask stays null, and its users test for that.
void SDlgMain::CreateBusyMask() {
    m_pMask = std::make_unique<SDlgMoDal>();
    if (m_pMask->Create(m_hWnd, WS_POPUP, 0, 0, 0, 0, 0) == nullptr) {
        m_pMask.reset();
        return;
    }
    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    KeepMaskInside(rc);
}

// Takes the window's rectangle in screen coordinates. For 100,100 to 900,700 the mask goes to
// 107,107 and is 786 by 586, leaving 7 pixels free on every side.
void SDlgMain::KeepMaskInside(const RECT& rc) {
    if (m_pMask == nullptr || !m_pMask->IsWindow()) return;
    m_pMask->MoveWindow(rc.left + kMaskInset, rc.top + kMaskInset, rc.right - rc.left - 2 * kMaskInset,
                        rc.bottom - rc.top - 2 * kMaskInset);
    m_pMask->InvalidateAll();
}

// Every card takes drops for its module, and its start button switches to it.
void SDlgMain::RegisterCardDropTargets() {
    // One target serves all the cards. Which module a drop is meant for is found at drop time from
    // the widget under the pointer.
    auto* target = new CDropTarget(this);
    for (int id = kFirstCardId; id <= kLastCardId; ++id) {
        SWindow* card = FindChildByID(id);
        if (card == nullptr) continue;
        RegisterDropTargetTree(card, target);
        if (SWindow* start = card->FindChildByName(L"btn_mainpart_start"); start != nullptr) {
            start->SubscribeEvent(EVT_CMD, Subscriber(&SDlgMain::OnCardStartClick, this));
        }
    }
    // The registrations hold their own references.
    target->Release();
}

// Does nothing for an id outside 1 to 10 or for a module whose tab is already checked. The
// registry switches first, because OnActivate is called on what is then its current page; the tabs
// follow only once the page has accepted.
void SDlgMain::SwitchModule(int id, LPARAM argument) {
    if (id < 1 || id > 10) return;
    SButton* button = FindChildByID2<SButton>(kTabIdBase + id);
    if (button == nullptr || button->IsChecked()) return;
    if (m_pRegistry == nullptr || !m_pRegistry->SwitchTo(id)) return;
    if (m_pRegistry->current == nullptr || !m_pRegistry->current->OnActivate(id, argument)) {
        SDlgTipChina tip(Tr(L"提示"), Tr(L"初始化模块失败"), L"", L"", Tr(L"确定"), L"");
        tip.DoModal(CDlgModalStack::Instance().GetTopOwner());
        return;
    }
    // m_nCurrentModuleId still names the last module after a return to the home view, where its
    // tab was already unchecked; unchecking it again changes nothing.
    if (SWindow* previous = FindChildByID(kTabIdBase + m_nCurrentModuleId); previous != nullptr) {
        previous->SetCheck(FALSE);
    }
    button->SetCheck(TRUE);
    m_nCurrentModuleId = id;
    // Item 1 of the outer tab holds the module pages, item 0 the cards that OnBackClick returns
    // to.
    if (m_pTabHome != nullptr) m_pTabHome->SetCurSel(1);
    if (m_pTabModule == nullptr) return;
    // Pages are matched by user data, so their order in the layout need not follow the module ids.
    for (int i = 0; i < m_pTabModule->GetItemCount(); ++i) {
        if (static_cast<int>(m_pTabModule->GetItem(i)->GetUserData()) == id) {
            m_pTabModule->SetCurSel(i);
            break;
        }
    }
}

// Can run more than once for one closing. After m_bClosing is set, a repeat such as the WM_CLOSE a
// module posts when its work has stopped skips the question and goes through to DestroyWindow as
// soon as the page agrees.
void SDlgMain::OnClose() {
    const bool closingForUpdate = m_pCaption != nullptr && m_pCaption->IsClosingForUpdate();
    if (!m_bClosing && !closingForUpdate && !ConfirmClose()) {
        // Declined: the reports of runs that ended meanwhile show now.
        std::vector<std::function<void()>> reports;
        // Swapped out before the loop, so a report that adds another one while it runs does not
        // change the list being walked.
        reports.swap(m_reportsAfterCloseQuestion);
        for (const auto& report : reports) report();
        return;
    }
    m_reportsAfterCloseQuestion.clear();
    // Launches that come from here on are refused: nothing would load them.
    m_refuseLaunches = true;
    DeleteWorkFolders();
    m_bClosing = true;
    // An end signal closes with a dialog or chooser open: each nested loop ends now, not when
    // the user answers a window that outlived the main one.
    CDlgModalStack::Instance().RecallAll();
    IModulePart* current = m_pRegistry != nullptr ? m_pRegistry->current : nullptr;
    // The window goes at once when no page is current or the page has already approved the exit;
    // StopBeforeExit is called only in the remaining case.
    if (current == nullptr || current->exitApproved || current->StopBeforeExit()) {
        DestroyWindow();
    }
    // Otherwise the module posts WM_CLOSE again once its work has stopped.
}

// Sets m_bClosing first, which makes OnClose pass over the question. When a closing is already
// under way the call returns and leaves that one to finish.
void SDlgMain::CloseWithoutAsking() {
    if (m_bClosing) return;
    m_bClosing = true;
    OnClose();
}

// True only for answer 1. The loop repeats only when the question was ended as outdated: asked
// during a conversion that then finishes, it ends with 3 and is asked again with the plain text.
bool SDlgMain::ConfirmClose() {
    for (;;) {
        const IModulePart* current = m_pRegistry != nullptr ? m_pRegistry->current : nullptr;
        // Closing stops a running conversion: the question says so.
        const bool converting = current != nullptr && current->IsConverting();
        SDlgTipChina tip(Tr(L"提示"), converting ? Tr(L"正在执行转换操作中，关闭将停止转换！") : Tr(L"是否关闭客户端?"),
                         converting ? Tr(L"是否关闭客户端?") : SStringW(), L"", Tr(L"确定"), Tr(L"取消"));
        // Points to a local, so it is set only while DoModal runs. ReportAfterCloseQuestion uses
        // it to end the question early.
        m_pCloseQuestion = &tip;
        m_bAskedWhileConverting = converting;
        const INT_PTR answer = tip.DoModal(CDlgModalStack::Instance().GetTopOwner());
        m_pCloseQuestion = nullptr;
        if (answer != kCloseQuestionOutdated) return answer == 1;
    }
}

// Holds a report back until the question is answered: OnClose runs the kept reports when closing
// is declined and drops them when it goes ahead.
void SDlgMain::ReportAfterCloseQuestion(std::function<void()> report) {
    m_reportsAfterCloseQuestion.push_back(std::move(report));
    if (m_pCloseQuestion == nullptr || !m_bAskedWhileConverting) return;
    const IModulePart* current = m_pRegistry != nullptr ? m_pRegistry->current : nullptr;
    if (current != nullptr && current->IsConverting()) return;
    // It says a conversion will stop, and none runs now: it is asked again as things stand.
    m_pCloseQuestion->EndDialog(kCloseQuestionOutdated);
}

// Best effort: a folder that cannot be removed does not hold up closing.
void SDlgMain::DeleteWorkFolders() const {
    const SStringW root = SStringW(GetProgramDataDir().c_str());
    // An unknown data folder gives no paths: nothing outside it is ever removed.
    if (root.IsEmpty()) return;
    const SStringW data = root + kDataFolderName + L"/";
    // Lists of launches taken and not yet loaded stay: the next start hands them to their pages.
    ClearListFolderKeepingLaunches(std::wstring((data + L"temp/").c_str()));
    (void)DeleteFolder(data + L"tempOffice/");
}

// Window buttons are told apart by name, the other commands by id range. Only a handled event
// stops bubbling; anything else goes on to the parents.
bool SDlgMain::OnEvent(EventArgs* pEvt) {
    SWindow* sender = sobj_cast<SWindow>(pEvt->sender);
    const int id = pEvt->idFrom;
    bool handled = false;
    switch (pEvt->GetEventID()) {
    case EVT_CMD:
        handled = true;
        if (pEvt->nameFrom == L"btn_close") {
            OnClose();
        } else if (pEvt->nameFrom == L"btn_min") {
            // Goes through WM_SYSCOMMAND like the system's own buttons. The WM_SIZE that follows
            // lets OnSize swap the maximize and restore buttons.
            SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
        } else if (pEvt->nameFrom == L"btn_max") {
            SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
        } else if (pEvt->nameFrom == L"btn_restore") {
            SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
        } else if (IsCardId(id) || IsTabId(id)) {
            OnModuleButtonClick(pEvt);
        } else if (id == kBackButtonId) {
            OnBackClick();
        } else {
            // Taken back for a command that is not ours, so that it still bubbles.
            handled = false;
        }
        break;
    // These also come from OnDragEnter and OnDragLeave, which fire them by hand, so a card looks
    // the same under a dragged file as under the mouse.
    case EVT_MOUSE_HOVER:
    case EVT_MOUSE_LEAVE:
        if (sender != nullptr && IsCardId(id)) {
            OnCardHover(sender, pEvt->GetEventID() == EVT_MOUSE_HOVER);
            handled = true;
        }
        break;
    default:
        break;
    }
    if (handled) pEvt->bubbleUp = FALSE;
    return handled;
}

BOOL SDlgMain::_HandleEvent(EventArgs* pEvt) { return OnEvent(pEvt) ? TRUE : FALSE; }

// Cards, tabs and the cards' start buttons all carry their module id in the user data, so one
// handler serves them all.
void SDlgMain::OnModuleButtonClick(EventArgs* pEvt) {
    SWindow* sender = sobj_cast<SWindow>(pEvt->sender);
    if (sender != nullptr) SwitchModule(static_cast<int>(sender->GetUserData()), 0);
}

bool SDlgMain::OnCardStartClick(EventArgs* pEvt) {
    OnModuleButtonClick(pEvt);
    return true;
}

// The registry may refuse to leave the page, and then nothing changes. Unchecking the tab is what
// lets the same module be opened again, since SwitchModule ignores a checked one.
void SDlgMain::OnBackClick() {
    if (m_pRegistry == nullptr || !m_pRegistry->SwitchTo(CModuleRegistry::kHomeId)) return;
    if (SWindow* tab = FindChildByID(kTabIdBase + m_nCurrentModuleId); tab != nullptr) tab->SetCheck(FALSE);
    if (m_pTabHome != nullptr) m_pTabHome->SetCurSel(0);
}

void SDlgMain::OnCardHover(SWindow* card, bool hover) {
    SWindow* normal = FindTextChild(card, L"_moudle_normal");
    SWindow* hovered = FindTextChild(card, L"_moudle_hover");
    // Both texts are needed: with one missing the card keeps its look, as hiding the other could
    // leave it with no text.
    if (normal == nullptr || hovered == nullptr) return;
    normal->SetVisible(hover ? FALSE : TRUE, TRUE);
    hovered->SetVisible(hover ? TRUE : FALSE, TRUE);
}

void SDlgMain::OnSize(UINT sizeType) {
    if (!m_bLayoutReady) return;
    SWindow* restore = FindChildByName(L"btn_restore");
    SWindow* maximize = FindChildByName(L"btn_max");
    // Minimizing leaves both buttons as they were, so they are right again when the window comes
    // back.
    if (sizeType != SIZE_MAXIMIZED && sizeType != SIZE_RESTORED) return;
    const bool maximized = sizeType == SIZE_MAXIMIZED;
    if (restore != nullptr) restore->SetVisible(maximized ? TRUE : FALSE, TRUE);
    if (maximize != nullptr) maximize->SetVisible(maximized ? FALSE : TRUE, TRUE);
}

// Keeps a launch until it can be loaded and returns what became of it. The lock covers the count,
// the taking of the list file and the push together, so two launches arriving at once cannot both
// get the last free place.
char SDlgMain::SetPendingArgs(std::vector<std::wstring> arguments) {
    if (arguments.size() < 2) return kHandOffTaken;
    std::lock_guard<std::mutex> lock(m_argsMutex);
    // Bounded, so launches flooding in while a dialog waits cannot grow the program: the launch
    // beyond is refused, and its launcher says so.
    if (m_pendingArgs.size() >= kMaxPendingLaunches) {
        OutputDebugStringW(win32::FormatW(L"launch refused: %d launches wait already: %s %s\n",
                                          static_cast<int>(m_pendingArgs.size()), arguments[0], arguments[1])
                               .c_str());
        // Decided before TakeListFile, so the list file of a launch refused here is left
        // untouched.
        return kHandOffRefusedBusy;
    }
    // The list is ours from here on: its name is free again for the caller's next list.
    std::wstring taken = TakeListFile(ListFileFolder(), arguments[1], arguments[0]);
    if (taken.empty()) {
        OutputDebugStringW(
            win32::FormatW(L"launch refused: no list file to take: %s %s\n", arguments[0], arguments[1]).c_str());
        return kHandOffRefusedNoList;
    }
    // From here on the entry names the file as taken, not by the name the launcher sent.
    arguments[1] = std::move(taken);
    m_pendingArgs.push_back(std::move(arguments));
    return kHandOffTaken;
}

// Returns a copy made under the lock, so the caller can walk it while further launches arrive.
std::deque<std::vector<std::wstring>> SDlgMain::GetPendingArgs() const {
    std::lock_guard<std::mutex> lock(m_argsMutex);
    return m_pendingArgs;
}

// lastDropPoint is in screen coordinates and is converted before the hit test. Gives the card
// around the hit widget, the widget itself when no card encloses it, or null when nothing was hit.
SWindow* SDlgMain::WidgetAtDropPoint() const {
    POINT pt{lastDropPoint.x, lastDropPoint.y};
    ::ScreenToClient(m_hWnd, &pt);
    if (GetRoot() == nullptr) return nullptr;
    SWindow* hit = SWindow::GetWindowFromSwnd(GetRoot()->SwndFromPoint(CPoint(pt.x, pt.y), FALSE));
    // The card itself stands for its pictures and texts, which carry no module.
    for (SWindow* wnd = hit; wnd != nullptr; wnd = wnd->GetParent()) {
        if (IsCardId(wnd->GetID())) return wnd;
    }
    return hit;
}

void SDlgMain::OnDragEnter() {
    SWindow* wnd = WidgetAtDropPoint();
    if (wnd == nullptr) return;
    EventSwndMouseHover evt(wnd);
    wnd->FireEvent(evt);
    // Remembered because the leave event must go to the widget that got the hover, wherever the
    // pointer is by then.
    m_pHovered = wnd;
}

void SDlgMain::OnDragLeave() {
    if (m_pHovered == nullptr) return;
    SWindow* wnd = m_pHovered;
    // Cleared before the event is fired, so a second call, as after a drop, sends nothing.
    m_pHovered = nullptr;
    EventSwndMouseLeave evt(wnd);
    wnd->FireEvent(evt);
}

// A null hDrop stands for a drop that could not be read, and the user is told so. A drop on a
// widget without a module id only ends the hover.
void SDlgMain::OnDrop(HDROP hDrop) {
    if (hDrop == nullptr) {
        OnDragLeave();
        SDlgTipChina tip(Tr(L"提示"), Tr(L"您选择的文件名或文件路径异常，请调整文件名或路径后再试"), L"", L"",
                         Tr(L"确认"), L"");
        tip.DoModal(CDlgModalStack::Instance().GetTopOwner());
        return;
    }
    SWindow* wnd = WidgetAtDropPoint();
    const int id = wnd != nullptr ? static_cast<int>(wnd->GetUserData()) : 0;
    if (!IsModuleId(id)) {
        OnDragLeave();
        return;
    }
    // This only posts the load, so the hover is ended before a loading dialog opens.
    LoadDroppedFiles(hDrop, id);
    OnDragLeave();
}

// Names that cannot be read travel with the list, so they are reported together with the load's
// other failures.
void SDlgMain::LoadDroppedFiles(HDROP hDrop, int id) {
    if (hDrop == nullptr || !IsModuleId(id)) return;
    auto names = std::make_unique<std::vector<std::wstring>>();
    std::vector<std::wstring> unreadable;
    // Only the names: a big folder is walked by the loading dialog, never inside the drop.
    ReadDroppedNames(hDrop, *names, unreadable);
    PostLoadFiles(std::move(names), std::move(unreadable), id);
}

// The list folder stays empty here, which makes RunLoadingDialog expand the names as plain paths;
// PostLoadListFiles sets it and has them read as list files.
void SDlgMain::PostLoadFiles(std::unique_ptr<std::vector<std::wstring>> names, std::vector<std::wstring> unreadable,
                             int id) {
    PostNamed(std::move(names), {std::move(unreadable), {}}, id);
}

void SDlgMain::PostLoadListFiles(const std::wstring& folder, std::vector<std::wstring> names, int id) {
    PostNamed(std::make_unique<std::vector<std::wstring>>(std::move(names)), {{}, folder}, id);
}

// The message has room only for a pointer and an id, so the rest waits in m_namedLists under the
// list's address. The entry is stored before posting and erased if posting fails; otherwise a
// later list at the same address could pick it up.
void SDlgMain::PostNamed(std::unique_ptr<std::vector<std::wstring>> names, NamedList named, int id) {
    const std::vector<std::wstring>* key = names.get();
    m_namedLists[key] = std::move(named);
    if (PostMessage(kMsgLoadFiles, reinterpret_cast<WPARAM>(key), id)) {
        // The posted message owns the list now, and OnLoadFiles wraps it in a unique_ptr again as
        // its first step.
        names.release();
        return;
    }
    m_namedLists.erase(key);
}

// Takes ownership of the list. Returns 1 when the list was queued or held nothing to load,
// otherwise 0.
LRESULT SDlgMain::OnLoadFiles(std::vector<std::wstring>* list, int id) {
    std::unique_ptr<std::vector<std::wstring>> paths(list);
    // The modal loop of a running load dispatches this message too, so a second list can arrive in
    // the middle of the first.
    if (m_pLoadingDlg != nullptr || m_loadWaitsForLoader) {
        // The list may be the only copy (a hand-off's list file is gone): it waits its turn.
        m_loadQueue.push_back({std::move(paths), id});
        return 1;
    }
    IModulePart* module = LoadTarget(id);
    if (module != nullptr && paths != nullptr && !paths->empty() && module->LoaderBusy()) {
        // A load of this page that was stopped while the page was stuck has not ended yet; its
        // end message (1335) must come before this load starts, or it would end this one.
        m_loadQueue.push_front({std::move(paths), id});
        // The list went back to the front, so it keeps its place before later ones. While this
        // flag is set new lists only queue, until RetryWaitingLoad clears it.
        m_loadWaitsForLoader = true;
        SetTimer(kLoadRetryTimerId, kLoadRetryMs);
        return 1;
    }
    std::optional<NamedList> named;
    // Looked up only now that the load really starts. A list that waited in the queue still finds
    // its entry, because moving the unique_ptr does not change the list's address.
    if (auto it = m_namedLists.find(paths.get()); it != m_namedLists.end()) {
        named = std::move(it->second);
        m_namedLists.erase(it);
    }
    // Copied, because RunLoadingDialog moves the names out of `named` itself.
    std::vector<std::wstring> unreadable = named.has_value() ? named->unreadable : std::vector<std::wstring>();
    LRESULT result = 0;
    if (paths == nullptr || paths->empty()) {
        if (unreadable.empty()) {
            SDlgTipChina tip(Tr(L"错误"), Tr(L"没有可识别的文件格式!"), L"", L"", Tr(L"确认"), L"");
            tip.DoModal(CDlgModalStack::Instance().GetTopOwner());
        } else {
            ShowImportFailures({{kReasonUnreadableName, unreadable}});
        }
        result = 1;
    } else if (module != nullptr) {
        RunLoadingDialog(module, id, *paths, named.has_value() ? &*named : nullptr);
    }
    // An agreement to leave the current page holds only for the switch this load brings.
    if (m_pRegistry != nullptr) m_pRegistry->ClearConfirmedSwitch();
    // Each finished load posts one waiting list, so the queue empties one load at a time.
    PostNextLoad();
    return result;
}

// A plain list goes straight to the page, while a named one is expanded on the loader's thread
// first. When list files are loaded for a page other than the current one it takes two dialogs:
// the first only expands, then the user may be asked to leave the page, and the second hands the
// files over.
void SDlgMain::RunLoadingDialog(IModulePart* module, int id, const std::vector<std::wstring>& paths,
                                NamedList* named) {
    // Reported with the page's own failures when its end message comes.
    m_loadRefusals = std::make_shared<LoadRefusals>();
    if (named == nullptr) {
        SDlgLoadingFiles dialog(module, paths);
        RunModalLoading(dialog);
        // Stopped after the page got the list, the refusals must stay: its end message is still to
        // come and OnLoadFilesDone reports them with it.
        if (!dialog.HandedToPage()) m_loadRefusals.reset();
        return;
    }
    // No lock is needed yet: the dialog whose worker shares this record has not been made.
    if (!named->unreadable.empty()) m_loadRefusals->failures[kReasonUnreadableName] = std::move(named->unreadable);
    NamedPathExpander expand = [](const std::vector<std::wstring>& names, std::vector<std::wstring>& found,
                                  FailureMap& refused, const FoundPathWatch& goOn) {
        return ExpandNamedPaths(names, found, refused, goOn);
    };
    if (!named->listFolder.empty()) {
        // The folder is captured by value, because the worker can outlive the dialog and this
        // call, and with them `named`.
        expand = [folder = named->listFolder](const std::vector<std::wstring>& names, std::vector<std::wstring>& found,
                                              FailureMap& refused, const FoundPathWatch& goOn) {
            return ExpandListFiles(folder, names, found, refused, goOn);
        };
    }
    SDlgLoadingFiles dialog(module, paths, std::move(expand), m_loadRefusals);
    // Whether the current page may be left is asked once the list has given files, never over this
    // dialog: it hands them back first.
    const bool leaves = m_pRegistry != nullptr && m_pRegistry->current != nullptr && m_pRegistry->currentId != id;
    if (!named->listFolder.empty() && leaves) dialog.HoldFiles();
    RunModalLoading(dialog);
    std::vector<std::wstring> held = dialog.TakeHeldFiles();
    if (held.empty()) {
        // Stopped before the page had the list: no end message comes, and nothing is reported.
        if (!dialog.HandedToPage()) m_loadRefusals.reset();
        return;
    }
    // When the user stays on the current page the files are dropped and their refusals go
    // unreported.
    if (!LeaveCurrentPageFor(m_pRegistry, id)) {
        m_loadRefusals.reset();
        return;
    }
    // These paths were already expanded and checked, so the plain constructor is used.
    // m_loadRefusals still holds what the first dialog's walk refused, for the end message of this
    // one.
    SDlgLoadingFiles handing(module, std::move(held));
    RunModalLoading(handing);
    if (!handing.HandedToPage()) m_loadRefusals.reset();
}

// While m_pLoadingDlg is set OnLoadFiles queues new lists and OnLoadFilesDone can close the
// dialog. It is cleared before waiting launches resume, so this load counts as over for them.
void SDlgMain::RunModalLoading(SDlgLoadingFiles& dialog) {
    m_pLoadingDlg = &dialog;
    dialog.DoModal(CDlgModalStack::Instance().GetTopOwner());
    m_pLoadingDlg = nullptr;
    ResumeWaitingLaunches();
}

// Null when there is no registry yet, the id is no module's, or no part is registered for it.
IModulePart* SDlgMain::LoadTarget(int id) const {
    if (m_pRegistry == nullptr || !IsModuleId(id)) return nullptr;
    const auto it = m_pRegistry->parts.find(id);
    return it != m_pRegistry->parts.end() ? it->second : nullptr;
}

// Runs on each tick of the retry timer. While the page's loader is busy it returns with the timer
// still running; an empty queue or a page that is gone ends the waiting as well.
void SDlgMain::RetryWaitingLoad() {
    if (!m_loadQueue.empty()) {
        const IModulePart* module = LoadTarget(m_loadQueue.front().id);
        if (module != nullptr && module->LoaderBusy()) return;
    }
    KillTimer(kLoadRetryTimerId);
    m_loadWaitsForLoader = false;
    // Posted: the earlier loader's end message, posted before it let go, is handled first.
    PostNextLoad();
    ResumeWaitingLaunches();
}

void SDlgMain::PostNextLoad() {
    if (m_loadQueue.empty()) return;
    // Moved out before pop_front destroys the element; release() below then passes the list to the
    // message, as in PostNamed.
    LoadRequest next = std::move(m_loadQueue.front());
    m_loadQueue.pop_front();
    // Posted, so the end message of the load just stopped is handled first.
    PostMessage(kMsgLoadFiles, reinterpret_cast<WPARAM>(next.paths.release()), next.id);
}

// Handles a page's end message, also when it comes after its dialog was stopped. The loading
// dialog is told to close before any failures are shown.
LRESULT SDlgMain::OnLoadFilesDone(const FailureMap* failures, int id) {
    if (m_pLoadingDlg != nullptr && m_pLoadingDlg->IsRunning()) m_pLoadingDlg->SendMessage(WM_CLOSE, 0, 0);
    // A copy, since the loader's refusals are added to it and the page's map is const. Null means
    // the page had no failures.
    FailureMap copy = failures != nullptr ? *failures : FailureMap();
    if (m_loadRefusals != nullptr) {
        std::lock_guard<std::mutex> lock(m_loadRefusals->mutex);
        for (const auto& [reason, paths] : m_loadRefusals->failures) {
            // Rows with the same reason are joined: two paths from the page and one refusal under
            // it give three rows, and a reason the page did not use gets its own entry.
            std::vector<std::wstring>& rows = copy[reason];
            rows.insert(rows.end(), paths.begin(), paths.end());
        }
    }
    m_loadRefusals.reset();
    if (!copy.empty()) ShowImportFailures(copy);
    // The page comes up only after its load has ended. When it is already current the tabs are
    // left alone.
    if (IsModuleId(id) && m_pRegistry != nullptr && id != m_pRegistry->currentId) SwitchModule(id, 0);
    return 0;
}

// The headline counts paths, not reasons: two paths under one reason and one under another give 3.
void SDlgMain::ShowImportFailures(const FailureMap& failures) const {
    size_t count = 0;
    for (const auto& entry : failures) count += entry.second.size();
    SStringW headline;
    headline.Format(Tr(L"%d 个文件导入失败，请检查失败原因"), static_cast<int>(count));
    SDlgErrorResult dialog(SDlgErrorResult::kImportFailures, headline, failures, L"", L"提示");
    dialog.DoModal(CDlgModalStack::Instance().GetTopOwner());
}

// True ends the message here with lResult; false lets the base class handle it as well, which the
// sizing, moving and enabling messages rely on.
bool SDlgMain::ProcessMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult) {
    switch (msg) {
    case WM_CREATE:
        // The base creates the tree first; the drop registration follows below.
        return false;
    case WM_SIZE:
        OnSize(static_cast<UINT>(wParam));
        return false;
    case WM_CLOSE:
        OnClose();
        lResult = 0;
        return true;
    case WM_INITDIALOG:
        OnInitDialog();
        return false;
    case WM_COMMAND:
        // A non-zero high word marks an accelerator or a control's notification, which are not the
        // commands meant here.
        if (HIWORD(wParam) != 0) return false;
        switch (LOWORD(wParam)) {
        case kCmdSettings: {
            SDlgFileComSet dialog(m_hWnd);
            dialog.DoModal(CDlgModalStack::Instance().GetTopOwner());
            break;
        }
        case kCmdHide:
            ShowWindow(SW_HIDE);
            break;
        case kCmdToggle:
            if (IsWindowVisible()) {
                ShowWindow(SW_HIDE);
            } else {
                ActivateWindow(m_hWnd);
            }
            break;
        case kCmdClose:
            OnClose();
            break;
        default:
            break;
        }
        return false;
    case WM_SIZING:
    case WM_MOVING:
        // lParam carries the rectangle the window is about to take, so the mask follows during the
        // drag and not only after it.
        if (lParam != 0) KeepMaskInside(*reinterpret_cast<const RECT*>(lParam));
        return false;
    case kMsgShowMask:
        // Requests are counted, since modal dialogs nest: after show, show, hide the mask stays,
        // and only the second hide removes it.
        if (++m_nMaskDepth == 1 && m_pMask != nullptr) {
            // Moves that sent no WM_MOVING (centring, restoring) are caught up here.
            RECT rc{};
            ::GetWindowRect(m_hWnd, &rc);
            KeepMaskInside(rc);
            m_pMask->ShowWindow(SW_SHOWNORMAL);
        }
        lResult = 0;
        return true;
    case kMsgHideMask:
        // Never drops below 0: at -1 the next show would reach 0 instead of 1 and the mask would
        // stay hidden.
        if (m_nMaskDepth > 0) --m_nMaskDepth;
        if (m_nMaskDepth == 0 && m_pMask != nullptr) m_pMask->ShowWindow(SW_HIDE);
        lResult = 1;
        return true;
    case WM_TIMER:
        // Other timers belong to the base class and go on to it.
        if (wParam != kLoadRetryTimerId) return false;
        RetryWaitingLoad();
        lResult = 0;
        return true;
    case WM_ENABLE:
        // Enabled again when the last modal dialog ends: launches it held back run now.
        if (wParam != FALSE) ResumeWaitingLaunches();
        return false;
    case kMsgLoadFiles:
        lResult = OnLoadFiles(reinterpret_cast<std::vector<std::wstring>*>(wParam), static_cast<int>(lParam));
        return true;
    case kMsgLoadFilesDone:
        lResult = OnLoadFilesDone(reinterpret_cast<const FailureMap*>(wParam), static_cast<int>(lParam));
        return true;
    case kMsgFileLoaded:
        if (m_pRegistry != nullptr && m_pRegistry->current != nullptr) m_pRegistry->current->UpdateListUi();
        lResult = 0;
        return true;
    case kMsgSwitchModule:
        SwitchModule(static_cast<int>(wParam), lParam);
        lResult = 0;
        return true;
    case kMsgStartupDone:
        // Set before the waiting launches are posted, so they find the window ready.
        m_bReady = true;
        PostPendingArgs();
        lResult = 0;
        return true;
    case kMsgPendingArgs:
        ProcessPendingArgs(wParam == kPendingArgsRaise);
        lResult = 0;
        return true;
    case kMsgShowNormal:
        ShowWindow(SW_SHOWNORMAL);
        lResult = 0;
        return true;
    default:
        return false;
    }
}

// Offers each message to ProcessMessage first and then to the base class; the kit's private
// messages skip the first step.
BOOL SDlgMain::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD dwMsgMapID) {
    if (dwMsgMapID != 0) return FALSE;
    // The kit's own messages belong to the host; the parts' handlers never see them.
    if (IsHostPrivateMsg(msg)) return SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
    if (ProcessMessage(msg, wParam, lParam, lResult)) return TRUE;
    const BOOL handled = SDlgBaseWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
    // Done once the base has handled WM_CREATE with success, when m_hWnd and the widget tree
    // exist. A failure is only logged: the window works on without drops.
    if (msg == WM_CREATE && lResult == 0 &&
        FAILED(::RegisterDragDrop(m_hWnd, GetDropTargetDispatcher()))) {
        // No message box before the window works: the line goes where a box without owner goes.
        std::fputs("提示: Error:主窗口无法注册拖拽\n", stderr);
    }
    return handled;
}
