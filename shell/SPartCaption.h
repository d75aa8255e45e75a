#pragma once
// Handler of the main window's caption part ("part_caption"): title, account button and
// avatar, main menu, and the second half of program start-up (splash feeding, account and
// statistics set-up, the start-up decision, the silent update check, the pending start-up
// tasks ending in 1165). Made by the main window for its caption part and destroyed with it;
// UI thread only.

#include <cstdint>
#include <map>
#include <string>

#include "CLoadFile.h"
#include "ISCtrlPartHandler.h"
#include "ProductIdentity.h"

namespace SOUI {
class EventArgs;
class SDlgTipChina;
class SHostWnd;
class SImageWndEx;
}  // namespace SOUI

// The 536-byte WM_COPYDATA record the caption and the bottom part accept (dwData 0).
struct CopyDataRecord {
    int32_t code;         // 20001 start-up task "UinstSele" done; 20002 advertisement script
    char16_t text[260];   // UTF-16, zero-filled
    uint32_t padding;
    const char16_t* script;  // sender's memory, valid only during the send
};
static_assert(sizeof(CopyDataRecord) == 536, "the record's size is part of the message");

// Messages of the start-up chain and the account library to the main window.
constexpr UINT kMsgFinishStartup = 1154;
constexpr UINT kMsgStartupDone = 1165;
constexpr UINT kMsgProcessPendingArgs = 1345;
constexpr UINT kMsgAvatarLoaded = CLoadFile::kMsgPictureLoaded;  // 11025, from the avatar's loader
constexpr int32_t kRecordUinstSele = 20001;

class SPartCaption : public SOUI::ISCtrlPartHandler {
public:
    using PendingTaskMap = std::map<std::wstring, bool>;

    // `mainWnd` receives every message the caption posts or sends; `part` holds its widgets.
    SPartCaption(SOUI::SHostWnd* mainWnd, SOUI::SCtrlPart* part);
    virtual ~SPartCaption();

    void OnInit() override;
    void OnCommand(WORD notifyCode, WORD id, LPARAM lParam) override;
    LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnCopyData(WPARAM wParam, LPARAM lParam) override;

    virtual bool Login();
    virtual void RefreshUserArea();
    virtual bool ShowMainMenu(SOUI::EventArgs* evt);
    virtual bool OnAccountButton(SOUI::EventArgs* evt);

    // Message 1154.
    void FinishStartup();
    // Posts 1165 once every pending task is done.
    void CheckPendingTasks();
    // Message 31024.
    void OnAccountStateChanged(WPARAM state, LPARAM errorCode);
    void OnLoggedOut();
    // The user centre's web dialog; the page's -2 logs the user out.
    void ShowUserCenter();
    // True when `code` has a message and the user chose "重新登录".
    bool HandleUserInfoError(int code);

    // Set once an update check started the updater: the main window closes without asking.
    bool IsClosingForUpdate() const { return m_closingForUpdate; }
    const PendingTaskMap& GetPendingTasks() const { return m_pendingTasks; }
    // The start-up decision kept by OnInit.
    bool GetStartupDecision() const { return m_startupDecision; }

private:
    HWND MainHwnd() const;
    // Account set-up, the main window for both libraries, the start-up decision, statistics
    // and the "tovuno" close request.
    void SetUpServices(HWND main);
    void OpenTutorial();
    // A modal web dialog of `type` over `owner`; its end code.
    static INT_PTR RunWebDialog(int type, HWND owner);
    // The account service's contact page for the source tag ("pc_login", "pc_menu").
    void OpenCustomerService(const wchar_t* tag) const;

    SOUI::SWindow* m_pTitle = nullptr;
    SOUI::SImageWndEx* m_pHead = nullptr;
    SOUI::SWindow* m_pBtnSign = nullptr;
    SOUI::SWindow* m_pBtnMenu = nullptr;
    SStringW m_strMenuRes = L"SMENUEX:menu";
    bool m_closingForUpdate = false;
    SOUI::SDlgTipChina* m_pOpenErrorBox = nullptr;
    PendingTaskMap m_pendingTasks;
    bool m_startupDecision = false;
    ProductIdentity m_identity;
};
