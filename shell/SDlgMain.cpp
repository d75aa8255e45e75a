#include "SDlgMain.h"

#include <cstdio>
#include <memory>

#include "CDlgModalStack.h"
#include "CModuleRegistry.h"
#include "CTaskbarHelper.h"
#include "FileOps.h"
#include "IModulePart.h"
#include "MainWindowHandle.h"
#include "ProgramFolders.h"
#include "SApplication.h"
#include "SButton.h"
#include "SCtrlPart.h"
#include "SDlgTipChina.h"
#include "SEventIds.h"
#include "SEvents.h"
#include "SHostMsgIds.h"
#include "SPartCaption.h"
#include "STabCtrl.h"
#include "SystemInfo.h"
#include "UiDispatcher.h"
#include "WindowOps.h"
#include "WindowTreeUtils.h"

using namespace SOUI;

namespace {

constexpr int kBackButtonId = 1000;
constexpr int kFirstCardId = 101;
constexpr int kLastCardId = 110;
constexpr int kFirstTabId = 1001;
constexpr int kLastTabId = 1010;
constexpr WPARAM kCmdSettings = 14;
constexpr WPARAM kCmdHide = 41;
constexpr WPARAM kCmdToggle = 42;
constexpr WPARAM kCmdClose = 43;

std::unique_ptr<SDlgMain>& InstanceSlot() {
    static std::unique_ptr<SDlgMain> instance;
    return instance;
}

SStringW Tr(const wchar_t* text) { return SApplication::getSingleton().tr(text, L"text"); }

bool IsCardId(int id) { return id >= kFirstCardId && id <= kLastCardId; }
bool IsTabId(int id) { return id >= kFirstTabId && id <= kLastTabId; }

// The first child of class "text" whose name contains `part`, searched depth first.
SWindow* FindTextChild(SWindow* parent, const wchar_t* part) {
    for (int i = 1; i <= parent->GetChildrenCount(); ++i) {
        SWindow* child = parent->GetChild(i);
        if (child->IsClass(L"text") && child->GetName().Find(part) >= 0) return child;
        if (SWindow* found = FindTextChild(child, part); found != nullptr) return found;
    }
    return nullptr;
}

}  // namespace

SDlgMain::SDlgMain() : SDlgBaseWnd(L"LAYOUT:XML_MAINWND") {}

SDlgMain* SDlgMain::Instance(std::vector<std::wstring> arguments) {
    std::unique_ptr<SDlgMain>& slot = InstanceSlot();
    if (slot != nullptr) {
        if (arguments.size() >= 2) slot->SetPendingArgs(arguments);
        return slot.get();
    }
    slot.reset(new SDlgMain());
    SDlgMain* wnd = slot.get();
    wnd->Create(nullptr);
    UiDispatcher::Instance().SetTargetWindow(wnd->m_hWnd);
    SetMainWindowHandle(wnd->m_hWnd);
    CDlgModalStack::Instance().RegisterWindow(wnd->m_hWnd);
    wnd->SendMessage(WM_INITDIALOG, 0, 0);
    wnd->CenterWindow(nullptr);
    if (arguments.size() < 2) {
        wnd->ShowWindow(SW_SHOWNORMAL);
    } else {
        // The start-up chain shows it once the arguments can be taken.
        wnd->SetPendingArgs(arguments);
        wnd->ShowWindow(SW_MINIMIZE);
    }
    return wnd;
}

SDlgMain* SDlgMain::GetInstance() { return InstanceSlot().get(); }

void SDlgMain::DeleteInstance() { InstanceSlot().reset(); }

SDlgMain::~SDlgMain() {
    CTaskbarHelper::DestroyInstance();
    if (m_pCaptionPartWnd != nullptr && SWindow::GetWindowFromSwnd(m_captionSwnd) == m_pCaptionPartWnd) {
        m_pCaptionPartWnd->SetPartHandler(nullptr);
    }
    delete m_pCaption;
    m_pCaption = nullptr;
    if (MainWindowHandle() == m_hWnd) SetMainWindowHandle(nullptr);
    if (UiDispatcher::Instance().GetTargetWindow() == m_hWnd) UiDispatcher::Instance().SetTargetWindow(nullptr);
    std::lock_guard<std::mutex> lock(m_argsMutex);
    m_pendingArgs.clear();
}

LRESULT SDlgMain::OnInitDialog() {
    CTaskbarHelper::CreateInstance(m_hWnd);
    m_pCaptionPartWnd = FindChildByName2<SCtrlPart>(L"part_caption");
    m_pBottomPartWnd = FindChildByName2<SCtrlPart>(L"part_bottom");
    if (m_pCaptionPartWnd != nullptr) m_captionSwnd = m_pCaptionPartWnd->GetSwnd();
    RegisterPart(m_pCaptionPartWnd);
    RegisterPart(m_pBottomPartWnd);
    if (m_pCaptionPartWnd != nullptr) {
        m_pCaption = new SPartCaption(this, m_pCaptionPartWnd);
        m_pCaptionPartWnd->SetAttribute(L"src", L"LAYOUT:part_main_caption_own");
        m_pCaptionPartWnd->SetPartHandler(m_pCaption);
        // The caption's initialisation runs the start-up chain.
        m_pCaptionPartWnd->SSendMessage(WM_INITDIALOG, 0, 0);
    }
    // The bottom part's handler and layout come with its own work; its strip stays empty.
    m_pRegistry = new CModuleRegistry(this);
    m_pTabHome = FindChildByName2<STabCtrl>(L"tab_home");
    m_pTabModule = FindChildByName2<STabCtrl>(L"tab_moudle");
    m_bLayoutReady = true;
    HookEditControls(GetRoot());
    // Every card's start button switches to its card's module.
    for (int id = kFirstCardId; id <= kLastCardId; ++id) {
        SWindow* card = FindChildByID(id);
        if (card == nullptr) continue;
        if (SWindow* start = card->FindChildByName(L"btn_mainpart_start"); start != nullptr) {
            start->SubscribeEvent(EVT_CMD, Subscriber(&SDlgMain::OnCardStartClick, this));
        }
    }
    return 0;
}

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
    if (SWindow* previous = FindChildByID(kTabIdBase + m_nCurrentModuleId); previous != nullptr) {
        previous->SetCheck(FALSE);
    }
    button->SetCheck(TRUE);
    m_nCurrentModuleId = id;
    if (m_pTabHome != nullptr) m_pTabHome->SetCurSel(1);
    if (m_pTabModule == nullptr) return;
    for (int i = 0; i < m_pTabModule->GetItemCount(); ++i) {
        if (static_cast<int>(m_pTabModule->GetItem(i)->GetUserData()) == id) {
            m_pTabModule->SetCurSel(i);
            break;
        }
    }
}

void SDlgMain::OnClose() {
    const bool closingForUpdate = m_pCaption != nullptr && m_pCaption->IsClosingForUpdate();
    if (!m_bClosing && !closingForUpdate && !ConfirmClose()) return;
    DeleteWorkFolders();
    m_bClosing = true;
    IModulePart* current = m_pRegistry != nullptr ? m_pRegistry->current : nullptr;
    if (current == nullptr || current->exitApproved || current->StopBeforeExit()) {
        DestroyWindow();
    }
    // Otherwise the module posts WM_CLOSE again once its work has stopped.
}

bool SDlgMain::ConfirmClose() const {
    SDlgTipChina tip(Tr(L"提示"), Tr(L"是否关闭客户端?"), L"", L"", Tr(L"确定"), Tr(L"取消"));
    return tip.DoModal(CDlgModalStack::Instance().GetTopOwner()) == 1;
}

void SDlgMain::DeleteWorkFolders() const {
    const SStringW root = SStringW(GetProgramDataDir().c_str());
    // An unknown data folder gives no paths: nothing outside it is ever removed.
    if (root.IsEmpty()) return;
    const SStringW data = root + kDataFolderName + L"/";
    (void)DeleteFolder(data + L"temp/");
    (void)DeleteFolder(data + L"tempOffice/");
}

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
            handled = false;
        }
        break;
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

void SDlgMain::OnModuleButtonClick(EventArgs* pEvt) {
    SWindow* sender = sobj_cast<SWindow>(pEvt->sender);
    if (sender != nullptr) SwitchModule(static_cast<int>(sender->GetUserData()), 0);
}

bool SDlgMain::OnCardStartClick(EventArgs* pEvt) {
    OnModuleButtonClick(pEvt);
    return true;
}

void SDlgMain::OnBackClick() {
    if (m_pRegistry == nullptr || !m_pRegistry->SwitchTo(CModuleRegistry::kHomeId)) return;
    if (SWindow* tab = FindChildByID(kTabIdBase + m_nCurrentModuleId); tab != nullptr) tab->SetCheck(FALSE);
    if (m_pTabHome != nullptr) m_pTabHome->SetCurSel(0);
}

void SDlgMain::OnCardHover(SWindow* card, bool hover) {
    SWindow* normal = FindTextChild(card, L"_moudle_normal");
    SWindow* hovered = FindTextChild(card, L"_moudle_hover");
    if (normal == nullptr || hovered == nullptr) return;
    normal->SetVisible(hover ? FALSE : TRUE, TRUE);
    hovered->SetVisible(hover ? TRUE : FALSE, TRUE);
}

void SDlgMain::OnSize(UINT sizeType) {
    if (!m_bLayoutReady) return;
    SWindow* restore = FindChildByName(L"btn_restore");
    SWindow* maximize = FindChildByName(L"btn_max");
    if (sizeType != SIZE_MAXIMIZED && sizeType != SIZE_RESTORED) return;
    const bool maximized = sizeType == SIZE_MAXIMIZED;
    if (restore != nullptr) restore->SetVisible(maximized ? TRUE : FALSE, TRUE);
    if (maximize != nullptr) maximize->SetVisible(maximized ? FALSE : TRUE, TRUE);
}

void SDlgMain::SetPendingArgs(const std::vector<std::wstring>& arguments) {
    std::lock_guard<std::mutex> lock(m_argsMutex);
    m_pendingArgs = arguments;
}

std::vector<std::wstring> SDlgMain::GetPendingArgs() const {
    std::lock_guard<std::mutex> lock(m_argsMutex);
    return m_pendingArgs;
}

// Drops reach the main window through its cards' targets, which come with the file loading.
void SDlgMain::OnDrop(HDROP /*hDrop*/) {}
void SDlgMain::OnDragEnter() {}
void SDlgMain::OnDragLeave() {}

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
    case WM_COPYDATA: {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // The hand-off of a later instance is not taken yet; other records go to the parts.
        if (data != nullptr && data->dwData == kCopyDataHandOff) {
            lResult = 0;
            return true;
        }
        return false;
    }
    case WM_INITDIALOG:
        OnInitDialog();
        return false;
    case WM_COMMAND:
        if (HIWORD(wParam) != 0) return false;
        switch (LOWORD(wParam)) {
        case kCmdSettings:
            // The settings dialog comes with its own work; the parts still see the command.
            break;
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
    case kMsgSwitchModule:
        SwitchModule(static_cast<int>(wParam), lParam);
        lResult = 0;
        return true;
    case kMsgStartupDone:
        m_bReady = true;
        PostMessage(kMsgPendingArgs, 0, 0);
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

BOOL SDlgMain::ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD dwMsgMapID) {
    if (dwMsgMapID != 0) return FALSE;
    // The kit's own messages belong to the host; the parts' handlers never see them.
    if (IsHostPrivateMsg(msg)) return SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
    if (ProcessMessage(msg, wParam, lParam, lResult)) return TRUE;
    const BOOL handled = SDlgBaseWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, dwMsgMapID);
    if (msg == WM_CREATE && lResult == 0 &&
        FAILED(::RegisterDragDrop(m_hWnd, GetDropTargetDispatcher()))) {
        // No message box before the window works: the line goes where a box without owner goes.
        std::fputs("提示: Error:主窗口无法注册拖拽\n", stderr);
    }
    return handled;
}
