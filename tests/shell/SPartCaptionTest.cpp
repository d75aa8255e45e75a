/*
 * Drives the caption through its startup chain and its later commands without real input. RunChain
 * feeds it an ini text that stands for the server's answers, the user and the build; the tests
 * then read the messages that the host received, the caption's pending tasks, the splash screen's
 * log and the library trace. Later steps are started by sending or posting messages to the host
 * and pumping the queue, so a check made before pumping would come too early. Modal dialogs and
 * shell calls are caught by hooks and recorders.
 */
#include "SPartCaption.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CaptionFixture.h"
#include "SDlgTovuInviteComment.h"
#include "SDlgWke.h"
#include "GlobalSetting.h"
#include "TestOutput.h"

namespace {

using SPartCaptionTest = shell_testing::CaptionFixture;

TEST_F(SPartCaptionTest, DecisionTrueRunsTheWholeChain) {
    RunChain(L"");
    // The order matters as much as the content: startup is reported done only after the finish
    // message, and waiting arguments are handled last.
    EXPECT_EQ(Host().received, (std::vector<UINT>{kMsgFinishStartup, kMsgStartupDone, kMsgProcessPendingArgs}));
    EXPECT_TRUE(Host().ready);
    // True marks a finished task. Both have to be true before kMsgStartupDone is posted.
    EXPECT_EQ(m_caption->GetPendingTasks(), (SPartCaption::PendingTaskMap{{L"UinstSele", true}, {L"UpdateApp", true}}));
    EXPECT_FALSE(m_caption->IsClosingForUpdate());
    EXPECT_EQ(m_splash.Received(), "state:加载中...\nprogress:30\nprogress:60\nprogress:80\nprogress:100\nexit:\n");
    EXPECT_TRUE(m_ui.tipBoxes.empty());  // the silent check says nothing
}

TEST_F(SPartCaptionTest, DecisionFalseEndsEarlyButStillMakesTheWindowReady) {
    RunChain(L"[SERVER]\r\nSync=0\r\n");
    EXPECT_EQ(Host().received, (std::vector<UINT>{kMsgStartupDone, kMsgProcessPendingArgs}));
    EXPECT_TRUE(Host().ready);
    // The task list is filled only on the full path, so an empty map shows that the chain really
    // ended early. The splash log tells the same: the step to 80 is missing.
    EXPECT_TRUE(m_caption->GetPendingTasks().empty());
    EXPECT_EQ(m_splash.Received(), "state:加载中...\nprogress:30\nprogress:60\nprogress:100\nexit:\n");
}

TEST_F(SPartCaptionTest, TovunoAboveZeroAsksTheWindowToClose) {
    // A value that is not a number, or is empty, counts as not above zero and must not close the
    // window.
    const struct {
        const wchar_t* value;
        bool close;
    } kCases[] = {{L"1", true}, {L"0", false}, {L"-5", false}, {L"abc", false}, {L"", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.value)));
        RunChain(std::wstring(L"[VALUES]\r\ntovuno=") + c.value + L"\r\n");
        EXPECT_EQ(Received(WM_CLOSE), c.close);
        EXPECT_TRUE(Host().ready);  // the chain goes on
    }
}

TEST_F(SPartCaptionTest, CopyDataRecordOfAnotherSizeChangesNothing) {
    RunChain(L"");
    // The chain has already produced these messages once; without clearing, they would hide what
    // the records below cause.
    Host().received.clear();
    for (DWORD size : {535u, 537u, 536u}) {
        CopyDataRecord record{};
        record.code = kRecordUinstSele;
        COPYDATASTRUCT cds{0, size, &record};
        SendMessageW(Host().GetHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
        win32::PumpPending();
    }
    // Only the 536-byte record posts 1165 again.
    EXPECT_EQ(Host().received, (std::vector<UINT>{kMsgStartupDone, kMsgProcessPendingArgs}));
}

TEST_F(SPartCaptionTest, TitleAndHiddenAccountAreaByDefault) {
    RunChain(L"");
    SOUI::SWindow* title = Host().FindChildByName(L"text_title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetWindowText(), L"PelloraRODiver");
    for (const wchar_t* name : {L"btn_close", L"btn_min", L"btn_max", L"btn_restore", L"btn_menu"}) {
        EXPECT_NE(Host().FindChildByName(name), nullptr) << name;
    }
    // Without LoginSwitch in the settings the account area stays hidden; the next test turns it
    // on.
    EXPECT_FALSE(Host().FindChildByName(L"btn_sign")->IsVisible());
    EXPECT_FALSE(Host().FindChildByName(L"img_head")->IsVisible());
}

TEST_F(SPartCaptionTest, LoginSwitchOnShowsTheSignButton) {
    RunChain(L"[SERVER]\r\nLoginSwitch=1\r\n");
    SOUI::SWindow* sign = Host().FindChildByName(L"btn_sign");
    EXPECT_TRUE(sign->IsVisible());
    EXPECT_EQ(sign->GetWindowText(), L"登录");
    EXPECT_FALSE(Host().FindChildByName(L"img_head")->IsVisible());
    std::string error;
    EXPECT_TRUE(Host().SaveToPng(testing_support::TestOutputPath("SPartCaption.png").wstring(), &error)) << error;
}

TEST_F(SPartCaptionTest, SilentUpdateThatStartsTheUpdaterClosesWithoutReady) {
    // The updater has to be there before the chain runs, because the silent check starts it during
    // the chain.
    UseProgramFolderWithUpdater();
    RunChain(L"[SERVER]\r\nLatestVersion=306\r\n");
    EXPECT_TRUE(m_caption->IsClosingForUpdate());
    // The close takes the place of kMsgStartupDone and kMsgProcessPendingArgs, so the window never
    // becomes ready and handles no waiting arguments.
    EXPECT_EQ(Host().received, (std::vector<UINT>{kMsgFinishStartup, WM_CLOSE}));
    EXPECT_FALSE(Host().ready);
    // "UpdateApp" stays false on purpose here: it keeps startup from being reported done while the
    // window is closing for the update.
    EXPECT_EQ(m_caption->GetPendingTasks(), (SPartCaption::PendingTaskMap{{L"UinstSele", true}, {L"UpdateApp", false}}));
    // A later record finds "UpdateApp" still open.
    CopyDataRecord record{};
    record.code = kRecordUinstSele;
    COPYDATASTRUCT cds{0, sizeof(record), &record};
    SendMessageW(Host().GetHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    win32::PumpPending();
    EXPECT_FALSE(Received(kMsgStartupDone));
}

TEST_F(SPartCaptionTest, MenuCommands) {
    UseProgramFolderWithUpdater();
    RunChain(L"[SERVER]\r\nLatestVersion=306\r\n");  // the silent check already closes for the update
    std::vector<std::wstring> opened;
    win32::SetShellExecuteRecorder(
        [&](const std::wstring&, const std::wstring& file, const std::wstring&) { opened.push_back(file); });
    // The id goes into the low word and the notify code into the high word: command(0, 2) sends
    // 0x00000002, command(1, 1) sends 0x00010001.
    const auto command = [&](WORD code, WORD id) {
        SendMessageW(Host().GetHwnd(), WM_COMMAND, MAKEWPARAM(id, code), 0);
        win32::PumpPending();
    };
    command(0, 2);
    EXPECT_TRUE(Traced("vip OpenCustomerService pc_menu"));
    // The silent check has already left a WM_CLOSE in the list; it is cleared so that the one
    // below can only come from the manual check.
    Host().received.clear();
    command(0, 4);
    EXPECT_EQ(Host().received, std::vector<UINT>{WM_CLOSE});
    command(1, 1);  // a non-zero notify code is ignored
    EXPECT_TRUE(opened.empty());
}

TEST_F(SPartCaptionTest, TutorialOpensOnlyWebAddresses) {
    const struct {
        const wchar_t* ini;
        const wchar_t* opened;  // null: nothing is opened
    } kCases[] = {
        {L"[VALUES]\r\njcurl=https://example.invalid/t?a=1\r\n", L"https://example.invalid/t?a=1"},
        {L"[VALUES]\r\njcurl=HTTP://example.invalid/\r\n", L"HTTP://example.invalid/"},
        {L"[VALUES]\r\njcurl=file:///etc/passwd\r\n", nullptr},
        {L"[VALUES]\r\njcurl=-e /bin/sh\r\n", nullptr},
        {L"[VALUES]\r\njcurl=http://\r\n", nullptr},
        {L"[BUILD]\r\nWebSiteBase=https://example.invalid\r\n", L"https://example.invalid/jiaocheng"},
        {L"", nullptr},  // no address and no web site
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.ini)));
        RunChain(c.ini);
        std::vector<std::wstring> opened;
        // Set after RunChain, so only the menu command is recorded. Each pass replaces the
        // recorder, which refers to that pass's own list.
        win32::SetShellExecuteRecorder(
            [&](const std::wstring&, const std::wstring& file, const std::wstring&) { opened.push_back(file); });
        SendMessageW(Host().GetHwnd(), WM_COMMAND, MAKEWPARAM(1, 0), 0);
        win32::PumpPending();
        EXPECT_EQ(opened, c.opened != nullptr ? std::vector<std::wstring>{c.opened} : std::vector<std::wstring>{});
    }
}

TEST_F(SPartCaptionTest, DeviceLimitErrorLogsOutAndOffersTheLogin) {
    // Both answers have to log the user out; only 1 goes on to the login.
    for (const INT_PTR answer : {1, 2}) {
        SCOPED_TRACE(answer);
        RunChain(L"[USER]\r\nLoggedIn=1\r\n");
        std::vector<std::wstring> shown;
        // The hook answers in place of the user and notes the layout, so `shown` counts the
        // dialogs.
        SOUI::SHostDialog::SetModalHook([&](SOUI::SHostDialog*, const SOUI::SStringW& layout) {
            shown.push_back(layout.str());
            return std::optional<INT_PTR>(answer);
        });
        // Drops what startup has traced, so that the lines found below come from the error message
        // alone.
        std::filesystem::remove(m_trace);
        PostMessageW(Host().GetHwnd(), kVipMsgUserInfoError, 0, -10003);  // another code: ignored
        win32::PumpPending();
        EXPECT_TRUE(shown.empty());
        PostMessageW(Host().GetHwnd(), kVipMsgUserInfoError, 0, -10004);
        win32::PumpPending();
        EXPECT_EQ(shown.size(), 1u);
        EXPECT_TRUE(Traced("tovu Session.Logout"));
        EXPECT_TRUE(Traced("vip Logout"));
        EXPECT_EQ(Traced("vip LoginWithSession"), answer == 1);
        // The hook refers to `shown` and `answer` of this pass and must not stay installed after
        // they are gone.
        SOUI::SHostDialog::SetModalHook(nullptr);
    }
}

TEST_F(SPartCaptionTest, LoggedInUserFillsTheAccountArea) {
    // The settings object is shared by the whole process, so a login left by an earlier test would
    // make the check below pass by itself.
    GlobalSetting::ResetForTesting();
    RunChain(L"[SERVER]\r\nLoginSwitch=1\r\n[USER]\r\nLoggedIn=1\r\nDisplayName=小明\r\nPictureUrl=\r\n");
    EXPECT_TRUE(GlobalSetting::Instance().loggedIn);  // what the usage events report
    SOUI::SWindow* sign = Host().FindChildByName(L"btn_sign");
    EXPECT_TRUE(sign->IsVisible());
    EXPECT_EQ(sign->GetWindowText(), L"小明");
    EXPECT_EQ(sign->GetToolTipText(), L"小明");
    // PictureUrl is empty in this case, so the head picture must show even for a user without a
    // picture of their own.
    EXPECT_TRUE(Host().FindChildByName(L"img_head")->IsVisible());

    // Logging out from the caption comes back as 31024 and empties the area.
    m_caption->OnLoggedOut();
    // The logout comes back as a posted message; until it is pumped, the area still shows the old
    // name.
    win32::PumpPending();
    EXPECT_EQ(sign->GetWindowText(), L"登录");
    EXPECT_FALSE(Host().FindChildByName(L"img_head")->IsVisible());
    EXPECT_FALSE(GlobalSetting::Instance().loggedIn);
}

TEST_F(SPartCaptionTest, AccountButtonLogsInWhenNobodyIs) {
    RunChain(L"[SERVER]\r\nLoginSwitch=1\r\n");
    // Startup may already have traced library calls; with the file gone, the two lines below must
    // come from the click.
    std::filesystem::remove(m_trace);
    Host().FindChildByName(L"btn_sign")->FireCommand();  // the subscribed click
    win32::PumpPending();
    // The offline library has no session: it asks for the login page (31025), which the
    // caption hands to the account service's contact page.
    EXPECT_TRUE(Traced("vip LoginWithSession"));
    EXPECT_TRUE(Traced("vip OpenCustomerService pc_login"));
}

TEST_F(SPartCaptionTest, MenuAndAccountButtonOpenTheirWebDialogs) {
    RunChain(L"[SERVER]\r\nLoginSwitch=1\r\n[USER]\r\nLoggedIn=1\r\n");
    std::vector<int> types;
    INT_PTR answer = 1;
    // `answer` is captured by reference, so changing it later changes what the same hook returns.
    SOUI::SHostDialog::SetModalHook([&](SOUI::SHostDialog* dlg, const SOUI::SStringW& layout) {
        EXPECT_EQ(layout, L"LAYOUTGLOBAL:XML_WKEDLG");
        if (auto* web = dynamic_cast<SOUI::SDlgWke*>(dlg)) types.push_back(web->GetType());
        return std::optional<INT_PTR>(answer);
    });
    SendMessageW(Host().GetHwnd(), WM_COMMAND, MAKEWPARAM(3, 0), 0);
    SendMessageW(Host().GetHwnd(), WM_COMMAND, MAKEWPARAM(6, 0), 0);
    Host().FindChildByName(L"btn_sign")->FireCommand();  // logged in: the user centre
    win32::PumpPending();
    // Menu id 3 opens type 10, id 6 opens type 5, and the account button opens type 4 for a
    // logged-in user. The order is the order of the three actions above.
    EXPECT_EQ(types, (std::vector<int>{10, 5, 4}));
    // The user centre was closed with 1, which must leave the user logged in.
    EXPECT_FALSE(Traced("vip Logout"));
    // The user centre's -2: the user logged out on the page.
    answer = -2;
    Host().FindChildByName(L"btn_sign")->FireCommand();
    win32::PumpPending();
    EXPECT_TRUE(Traced("vip Logout"));
    SOUI::SHostDialog::SetModalHook(nullptr);
}

TEST_F(SPartCaptionTest, LoggingInShowsTheRatingPromptWhenThePromotionLibraryAsks) {
    for (const bool invite : {false, true}) {
        SCOPED_TRACE(invite);
        // The prompt is a single shared object; without the reset, one from an earlier test would
        // be taken for an answer to this pass.
        SOUI::SDlgTovuInviteComment::ResetForTesting();
        RunChain(std::wstring(L"[USER]\r\nLoggedIn=1\r\n[RATING]\r\nInvite=") + (invite ? L"1" : L"0") + L"\r\n");
        // The account state message with 1 reports the login, and this is the moment when the
        // caption asks the promotion library.
        SendMessageW(Host().GetHwnd(), kVipMsgAccountState, 1, 0);
        win32::PumpPending();
        SOUI::SDlgTovuInviteComment* prompt = SOUI::SDlgTovuInviteComment::Instance();
        ASSERT_EQ(prompt != nullptr, invite);
        if (prompt != nullptr) {
            // The main window has to own the prompt, so the handles must match.
            EXPECT_EQ(prompt->GetOwnerHwnd(), Host().GetHwnd());
        }
    }
    // The last pass leaves a prompt behind, which must not reach the next test.
    SOUI::SDlgTovuInviteComment::ResetForTesting();
}

}  // namespace
