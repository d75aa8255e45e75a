/*
 * Drives the caption and the second half of program start-up. OnInit wires the widgets, sets up
 * the account services and, if the server sync succeeded, posts kMsgFinishStartup, which continues
 * in FinishStartup; otherwise it ends the splash and reports readiness itself. After that the part
 * reacts to messages and commands that arrive through the main window. Account changes meet in
 * OnAccountStateChanged, which redraws the user area and may offer a new login. m_pendingTasks
 * holds back kMsgStartupDone until the update check and the "UinstSele" record are both done.
 */
#include "SPartCaption.h"

#include <cmath>
#include <cstring>
#include <cwchar>
#include <mutex>

#include "AccountManager.h"
#include "CBLLDumpCatchUpload.h"
#include "CDlgModalStack.h"
#include "CheckForUpdate.h"
#include "GlobalSetting.h"
#include "OpenProductWebSite.h"
#include "ProductIdentity.h"
#include "WebAddress.h"
#include "SApplication.h"
#include "SCtrlPart.h"
#include "SDlgTipChina.h"
#include "SDlgTovuInviteComment.h"
#include "SDlgWke.h"
#include "SEventIds.h"
#include "SEventSlot.h"
#include "SHostWnd.h"
#include "SImageWndEx.h"
#include "SMenuEx.h"
#include "Shell.h"
#include "SplashPipe.h"
#include "WinUser.h"

using SOUI::EventArgs;
using SOUI::SStringW;
using SOUI::Tr;

namespace {

// Ids in the low word of WM_COMMAND. The value 4 must stay equal to SPartBottom::kCmdCheckUpdate,
// because the bottom part's update button posts it here.
constexpr int kCmdTutorial = 1;
constexpr int kCmdCustomerService = 2;
constexpr int kCmdFeedback = 3;
constexpr int kCmdCheckUpdate = 4;
constexpr int kCmdAbout = 6;
constexpr int kDeviceLimitError = -10004;

// Codes that have a message for the user. HandleUserInfoError treats a code missing from this
// table as no error, so an entry added here also makes that code log the user out.
const std::map<int, std::wstring>& UserInfoErrorTable() {
    static const std::map<int, std::wstring> table = {
        {-10001, L"网络异常，请重新登录"},
        {-10002, L"服务器json解析异常，请重新登录"},
        {-10003, L"用户信息返回异常，请重新登录"},
        {-10004, L"当前账号已达到最大的同时登录设备数"},
        {-10005, L"获取用户信息出现未知错误"},
        {-10006, L"无法同步用户信息"},
    };
    return table;
}

}  // namespace

SPartCaption::SPartCaption(SOUI::SHostWnd* mainWnd, SOUI::SCtrlPart* part) : ISCtrlPartHandler(mainWnd, part) {}

SPartCaption::~SPartCaption() = default;

HWND SPartCaption::MainHwnd() const { return m_pOwnerWnd != nullptr ? m_pOwnerWnd->GetHwnd() : nullptr; }

void SPartCaption::OnInit() {
    const HWND main = MainHwnd();
    // Registered before anything can open a dialog, since the dialogs take their owner from this
    // stack.
    CDlgModalStack::Instance().RegisterWindow(main);

    m_pHead = m_pPartWnd != nullptr ? m_pPartWnd->FindChildByName2<SOUI::SImageWndEx>(L"img_head") : nullptr;
    m_pBtnSign = FindChildByName(L"btn_sign");
    m_pBtnMenu = FindChildByName(L"btn_menu");
    m_pTitle = FindChildByName(L"text_title");
    if (m_pBtnSign != nullptr) {
        m_pBtnSign->GetEventSet()->subscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(&SPartCaption::OnAccountButton, this));
    }
    if (m_pBtnMenu != nullptr) {
        m_pBtnMenu->GetEventSet()->subscribeEvent(SOUI::EVT_CMD, SOUI::Subscriber(&SPartCaption::ShowMainMenu, this));
    }
    if (m_pTitle != nullptr) m_pTitle->SetWindowText(kProductTitle);
    SetWindowTextW(main, kProductTitle);

    SplashPipe& splash = SplashPipe::Instance();
    splash.SendState("加载中...");
    splash.SendProgress(30);

    // Must come before InitUserState and RefreshUserArea: it initialises the account service they
    // use and sets m_startupDecision, which is tested below.
    SetUpServices(main);

    splash.SendProgress(60);
    AccountManager::Instance()->InitUserState();
    RefreshUserArea();

    // The second half is posted so that it runs from the message loop, after OnInit has returned.
    if (m_startupDecision) {
        PostMessageW(main, kMsgFinishStartup, 0, 0);
        return;
    }
    // No second half of the chain: the window still becomes ready, so files given on the
    // command line or handed over are not dropped.
    splash.SendProgress(100);
    splash.End();
    ShowWindow(main, SW_SHOWNORMAL);
    PostMessageW(main, kMsgStartupDone, 0, 0);
}

// Loads the identity first, because the account set-up, the service base and the statistics take
// their values from it. Each library interface may be null, and its step is then skipped.
void SPartCaption::SetUpServices(HWND main) {
    m_identity = ProductIdentity::Load();
    InitAccountServiceOnce(m_identity);
    AccountManager* account = AccountManager::Instance();
    if (IAccountExport* exported = account->GetExport()) exported->SetMainWindow(main);
    if (ITovuExport* promotion = account->GetTovuExport()) {
        if (ITovuSession* session = promotion->GetSession()) session->SetMainWindow(main);
    }
    if (IAccountExport* exported = account->GetExport()) {
        exported->SetAuxServiceBase(m_identity.accountServiceBase.c_str(), 0);
    }

    IAccountServerConfig* config = account->GetServerConfig();
    IAccountUrlBuilder* urls = account->GetUrlBuilder();
    // Sync runs only when both the configuration and the URL builder exist; without either, the
    // decision is false and OnInit takes the short way.
    m_startupDecision = config != nullptr && urls != nullptr && config->Sync(urls->GetSyncSource(0));

    // Statistics start only when the server's switch is exactly "1"; the id and key are set before
    // Start.
    if (config != nullptr && config->GetStatisticsSwitch() == L"1") {
        if (IAccountStatistics* statistics = account->GetStatistics()) {
            statistics->SetAppId(m_identity.appId.c_str());
            statistics->SetKey(m_identity.appKey.c_str());
            statistics->Start();
            statistics->SetMode(0);
        }
    }
    const std::wstring tovuno = config != nullptr ? config->GetValue(L"tovuno") : L"";
    // Text that does not begin with a number parses as 0, so "1" requests the close while "0" or
    // "abc" does not. The close is posted, so OnInit still runs to its end first.
    if (!tovuno.empty() && std::wcstol(tovuno.c_str(), nullptr, 10) > 0) PostMessageW(main, WM_CLOSE, 0, 0);
}

void SPartCaption::FinishStartup() {
    const HWND main = MainHwnd();
    // Both entries must be false before the record is sent. SendMessageW returns only after the
    // record has been handled, so OnCopyData marks "UinstSele" done during the call, and the open
    // "UpdateApp" entry keeps kMsgStartupDone from being posted too early.
    m_pendingTasks[L"UpdateApp"] = false;
    m_pendingTasks[L"UinstSele"] = false;
    CopyDataRecord record{};
    record.code = kRecordUinstSele;
    // The record lives on this stack frame, which is enough because the send is synchronous; a
    // posted message would outlive it.
    COPYDATASTRUCT cds{0, sizeof(record), &record};
    SendMessageW(main, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));

    SplashPipe& splash = SplashPipe::Instance();
    splash.SendProgress(80);
    splash.SendProgress(100);
    splash.End();
    ShowWindow(main, SW_SHOWNORMAL);

    // When the updater was started, "UpdateApp" stays false on purpose: the window is closing, so
    // kMsgStartupDone is not posted from here.
    if (CheckForUpdate(nullptr, GetDesktopWindow(), m_identity.appServiceBase, false)) {
        m_closingForUpdate = true;
        PostMessageW(main, WM_CLOSE, 0, 0);
    } else {
        m_pendingTasks[L"UpdateApp"] = true;
        CheckPendingTasks();
    }
    // An error box can be open at this point because its modal loop also dispatches the message
    // that led here. Showing the main window could cover it, so the box is raised without being
    // moved or resized.
    if (m_pOpenErrorBox != nullptr && m_pOpenErrorBox->GetHwnd() != nullptr) {
        m_pOpenErrorBox->SetWindowPos(HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    }
}

// Called after each task that finishes. With "UinstSele" true and "UpdateApp" false it returns
// silently; the call that finds both true posts the message.
void SPartCaption::CheckPendingTasks() {
    for (const auto& [name, done] : m_pendingTasks) {
        if (!done) return;
    }
    PostMessageW(MainHwnd(), kMsgStartupDone, 0, 0);
}

void SPartCaption::OnCopyData(WPARAM /*wParam*/, LPARAM lParam) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // The exact size is checked before the data is read, so a record of another layout is dropped.
    // The code is the first field, which is why copying the first four bytes is enough.
    if (cds == nullptr || cds->cbData != sizeof(CopyDataRecord) || cds->lpData == nullptr) return;
    int32_t code = 0;
    std::memcpy(&code, cds->lpData, sizeof(code));
    if (code != kRecordUinstSele) return;
    m_pendingTasks[L"UinstSele"] = true;
    CheckPendingTasks();
}

LRESULT SPartCaption::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case kMsgFinishStartup:
        FinishStartup();
        break;
    case kMsgAvatarLoaded:
        if (m_pHead != nullptr) m_pHead->SSendMessage(kMsgAvatarLoaded, wParam, lParam);
        break;
    case kVipMsgAccountState:
        OnAccountStateChanged(wParam, lParam);
        break;
    case kVipMsgLoginPage:
        OpenCustomerService(L"pc_login");
        break;
    case kVipMsgUserInfoError:
        // Only the device limit is handled here; other codes in this message are ignored. The user
        // is logged out first, and Login follows only if the box's first button was chosen.
        if (static_cast<int>(lParam) == kDeviceLimitError && HandleUserInfoError(kDeviceLimitError)) Login();
        break;
    default:
        break;
    }
    return 0;
}

void SPartCaption::OnCommand(WORD notifyCode, WORD id, LPARAM /*lParam*/) {
    if (notifyCode != 0) return;
    switch (id) {
    case kCmdTutorial:
        OpenTutorial();
        break;
    case kCmdCustomerService:
        OpenCustomerService(L"pc_menu");
        break;
    case kCmdCheckUpdate:
        // The last argument is true for this check on request and false for the silent one in
        // FinishStartup.
        if (CheckForUpdate(nullptr, GetDesktopWindow(), m_identity.appServiceBase, true)) {
            m_closingForUpdate = true;
            PostMessageW(MainHwnd(), WM_CLOSE, 0, 0);
        }
        break;
    case kCmdFeedback:
        RunWebDialog(SOUI::SDlgWke::kFeedback, MainHwnd());
        break;
    case kCmdAbout:
        RunWebDialog(SOUI::SDlgWke::kAbout, CDlgModalStack::Instance().GetTopOwner());
        break;
    default:
        break;
    }
}

void SPartCaption::OpenCustomerService(const wchar_t* tag) const {
    if (IAccountUrlBuilder* urls = AccountManager::Instance()->GetUrlBuilder()) {
        urls->OpenCustomerService(kProductTitle, tag, 0, m_identity.appServiceBase.c_str());
    }
}

void SPartCaption::OpenTutorial() {
    IAccountServerConfig* config = AccountManager::Instance()->GetServerConfig();
    std::wstring address = config != nullptr ? config->GetValue(L"jcurl") : L"";
    // The server's "jcurl" value wins; the product site's tutorial path is used only when that
    // value is empty and a site base is known.
    if (address.empty() && !m_identity.webSiteBase.empty()) address = m_identity.webSiteBase + L"/jiaocheng";
    if (!IsOpenableWebAddress(address)) return;
    ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void SPartCaption::OnAccountStateChanged(WPARAM state, LPARAM errorCode) {
    RefreshUserArea();
    // A crash report names the user of the moment.
    CBLLDumpCatchUpload::RefreshPreparedReportFields();
    if (m_pPartWnd != nullptr) m_pPartWnd->Invalidate();
    if (state == 1) {
        SOUI::SDlgTovuInviteComment::ShowIfInvited(MainHwnd());
        return;
    }
    // A plain logout arrives with error code 0, which has no table entry, so nothing more happens.
    // This also ends the recursion: HandleUserInfoError calls OnLoggedOut, which sends this
    // message again with 0.
    if (HandleUserInfoError(static_cast<int>(errorCode))) Login();
}

// Puts the button and avatar into one of three states: both hidden when the server's login switch
// is off, name and picture when logged in, or a login button without avatar. Without a
// configuration the area counts as off. The login flag in GlobalSetting is updated in every case,
// even when the area is hidden.
void SPartCaption::RefreshUserArea() {
    m_pBtnSign = FindChildByName(L"btn_sign");
    AccountManager* account = AccountManager::Instance();
    IAccountServerConfig* config = account->GetServerConfig();
    IAccountUser* user = account->GetUser();
    GlobalSetting::Instance().loggedIn = user != nullptr && user->IsLoggedIn();
    const bool areaOn = config != nullptr && config->GetLoginSwitch();
    if (!areaOn) {
        if (m_pBtnSign != nullptr) m_pBtnSign->SetVisible(FALSE, TRUE);
        if (m_pHead != nullptr) m_pHead->SetVisible(FALSE, TRUE);
    } else if (user != nullptr && user->IsLoggedIn()) {
        if (m_pBtnSign != nullptr) {
            SOUI::SWindow* box = m_pBtnSign->GetParent();
            // A visible child in a hidden parent would not be seen, so the parent is shown first.
            if (box != nullptr && !box->IsVisible()) box->SetVisible(TRUE, TRUE);
            const SStringW name = user->GetDisplayName();
            m_pBtnSign->SetWindowText(name);
            m_pBtnSign->SetToolTipText(name);
            m_pBtnSign->SetVisible(TRUE, TRUE);
        }
        if (m_pHead != nullptr) {
            m_pHead->StartLoad(L"");
            m_pHead->StartLoad(user->GetPictureUrl());
            m_pHead->SetAttribute(L"class", L"gcls_md_head_show");
            m_pHead->SetVisible(TRUE, TRUE);
        }
    } else {
        if (m_pBtnSign != nullptr) {
            m_pBtnSign->SetAttribute(L"class", L"gts_md_btn_sign");
            m_pBtnSign->SetWindowText(Tr(L"登录"));
            m_pBtnSign->SetToolTipText(Tr(L"点击登录"));
            m_pBtnSign->SetVisible(TRUE, TRUE);
        }
        if (m_pHead != nullptr) {
            m_pHead->SetAttribute(L"class", L"gcls_md_head_hide");
            m_pHead->SetVisible(FALSE, TRUE);
        }
    }
    if (m_pPartWnd != nullptr) m_pPartWnd->Invalidate();
}

// Logged out leads to the login, logged in to the user centre. A user over the device limit
// instead gets the error box, which logs the account out before offering a new login.
bool SPartCaption::OnAccountButton(EventArgs* /*evt*/) {
    IAccountUser* user = AccountManager::Instance()->GetUser();
    if (user == nullptr || !user->IsLoggedIn()) {
        Login();
        return true;
    }
    if (!user->IsDeviceLimitReached()) {
        ShowUserCenter();
        return true;
    }
    if (HandleUserInfoError(kDeviceLimitError)) Login();
    return true;
}

void SPartCaption::ShowUserCenter() {
    // The user logged out on the page.
    if (RunWebDialog(SOUI::SDlgWke::kUserCenter, CDlgModalStack::Instance().GetTopOwner()) == -2) OnLoggedOut();
}

INT_PTR SPartCaption::RunWebDialog(int type, HWND owner) {
    SOUI::SDlgWke dialog;
    dialog.SetType(type);
    return dialog.DoModal(owner);
}

// Both sessions are ended before the state message is sent, so that RefreshUserArea, which runs
// during the send, already finds the user logged out.
void SPartCaption::OnLoggedOut() {
    AccountManager* account = AccountManager::Instance();
    if (ITovuExport* promotion = account->GetTovuExport()) {
        if (ITovuSession* session = promotion->GetSession()) session->Logout();
    }
    if (IAccountUser* user = account->GetUser()) user->Logout();
    SendMessageW(MainHwnd(), kVipMsgAccountState, 0, 0);
}

// An unknown code returns false and changes nothing. For a known one the logout happens before the
// box opens, so cancelling the box still leaves the user logged out.
bool SPartCaption::HandleUserInfoError(int code) {
    const auto& table = UserInfoErrorTable();
    const auto it = table.find(code);
    if (it == table.end()) return false;
    OnLoggedOut();
    SOUI::SDlgTipChina box(Tr(L"提示"), Tr(L"重新登录"), Tr(L"取消"));
    box.AddText(Tr(it->second.c_str()));
    // The box is a local object, so the pointer is valid only while DoModal runs and is cleared
    // right after; FinishStartup uses it in that time.
    m_pOpenErrorBox = &box;
    const int result = box.DoModal(CDlgModalStack::Instance().GetTopOwner());
    m_pOpenErrorBox = nullptr;
    return result == 1;
}

// The result is true whatever becomes of the login; the outcome arrives later as an account
// message.
bool SPartCaption::Login() {
    AccountManager::Instance()->LoginWithSharedSession();
    return true;
}

bool SPartCaption::ShowMainMenu(EventArgs* evt) {
    auto* sender = evt != nullptr ? dynamic_cast<SOUI::SWindow*>(evt->sender) : nullptr;
    if (sender == nullptr) return true;
    const HWND main = MainHwnd();
    const SOUI::CRect rc = sender->GetWindowRect();
    POINT topLeft{rc.left, rc.top};
    POINT bottomRight{rc.right, rc.bottom};
    if (ClientToScreen(main, &topLeft)) ClientToScreen(main, &bottomRight);
    const int scale = sender->GetScale();
    const int x = topLeft.x;
    // The menu opens 10 units below the button, scaled and rounded to the nearest pixel: a scale
    // of 100 gives 10, 125 gives 12.5 and so 13, and 150 gives 15.
    const int y = bottomRight.y + static_cast<int>(std::floor(10.0 * scale / 100.0 + 0.5));
    SOUI::SMenuEx menu;
    if (!menu.LoadMenu(m_strMenuRes)) return true;
    const int partScale = m_pPartWnd != nullptr ? m_pPartWnd->GetScale() : 100;
    menu.TrackPopupMenu(0, x, y, main, partScale);
    return true;
}
