// The rating prompt on the display: docked to a shown main window, following it when it moves,
// and answered with a real click on the stars.

#include "SDlgTovuInviteComment.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "AccountManager.h"
#include "GlobalUiResources.h"
#include "KitTestApp.h"
#include "MessagePump.h"
#include "OfflineServices.h"
#include "ProductIdentity.h"
#include "SDisplaySetup.h"
#include "Screen.h"
#include "TestOutput.h"
#include "WebPageShot.h"

// Last: it brings Xlib's macros.
#include "RealInput.h"

using SOUI::CRect;
using SOUI::SDlgTovuInviteComment;
using SOUI::SHostWnd;

namespace {

// Gives `done` up to ten seconds and returns whether it came true, so a state that is never
// reached fails the calling assertion instead of hanging the test.
bool Pump(const std::function<bool()>& done) { return uikit_testing::PumpWithGLib(done, 10); }

CRect RectOf(HWND hwnd) {
    CRect rc;
    GetWindowRect(hwnd, &rc);
    return rc;
}

class SDlgTovuInviteCommentGuiTest : public ::testing::Test {
protected:
    // A skip or a failed assertion in here still leads to TearDown, which is why that method asks
    // whether the window, the account service and the display exist before it ends them.
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr || !SOUI::SDisplaySetup::Install(m_kit.App())) {
            GTEST_SKIP() << "no display";
        }
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        SOUI::LoadGlobalUiResources(m_globals, nullptr, L"default");
        testing_support::WriteServicesIniWithTrace(m_home, m_trace, L"[RATING]\r\nInvite=1\r\n");
        CPluginLibrary::SetFolderForTesting(PELLORA_PROGRAM_DIR);
        AccountManager::ResetForTesting();
        InitAccountServiceOnce(ProductIdentity::Load());
        SDlgTovuInviteComment::ResetForTesting();
        // m_main merely names this layout, so the XML has to be registered before a test calls
        // Create.
        m_kit.AddXml("layout", "mainwnd",
                     "<SOUI width='900' height='600' title='main'><root colorBkgnd='#F3F5F8'/></SOUI>");
    }
    void TearDown() override {
        // The prompt goes first, while the main window it is docked to and the account service
        // still exist.
        SDlgTovuInviteComment::ResetForTesting();
        if (m_main.IsWindow()) m_main.DestroyWindow();
        if (AccountManager::IsInitialised()) AccountManager::Instance()->Shutdown();
        AccountManager::ResetForTesting();
        CPluginLibrary::SetFolderForTesting("");
        SOUI::ReleaseGlobalUiResources(m_globals);
        if (m_display != nullptr) XCloseDisplay(m_display);
        win32::SetScreen(nullptr);
    }
    // Where the prompt belongs: 22 px inside the main window's right edge, 50 px above its bottom.
    CRect Docked(const CRect& prompt) const {
        // Only the size of `prompt` counts, so a rectangle taken before a move still serves. With
        // the main window at 60,40 and 900 x 600, its right edge is 960 and its bottom 640; a
        // prompt of 448 x 98 then belongs at left 960 - 448 - 22 = 490 and top 640 - 98 - 50 =
        // 492.
        const CRect main = RectOf(m_main.GetHwnd());
        const int left = main.right - prompt.Width() - 22;
        const int top = main.bottom - prompt.Height() - 50;
        return CRect(left, top, left + prompt.Width(), top + prompt.Height());
    }

    uikit_testing::KitTestApp m_kit;
    SOUI::GlobalUiResources m_globals;
    testing_support::ScopedDataHome m_home;
    // Built from m_home, so it must stay declared after it.
    std::filesystem::path m_trace = m_home.dir().path() / "trace.txt";
    SHostWnd m_main{L"LAYOUT:mainwnd"};
    Display* m_display = nullptr;
};

TEST_F(SDlgTovuInviteCommentGuiTest, DockedPromptFollowsTheMovedMainWindowAndTakesARealClick) {
    ASSERT_NE(m_main.Create(nullptr, WS_POPUP, 0, 60, 40, 0, 0), nullptr);
    m_main.ShowWindow(SW_SHOW);
    // The prompt is placed by the main window's rectangle, so that window must be laid out before
    // the prompt is asked for.
    ASSERT_TRUE(Pump([&] { return uikit_testing::IsLaidOut(m_main); }));

    ASSERT_TRUE(SDlgTovuInviteComment::ShowIfInvited(m_main.GetHwnd()));
    SDlgTovuInviteComment* prompt = SDlgTovuInviteComment::Instance();
    ASSERT_TRUE(Pump([&] { return uikit_testing::IsLaidOut(*prompt); }));
    const CRect first = RectOf(prompt->GetHwnd());
    EXPECT_EQ(first, Docked(first));

    // The main window moves on the display: the prompt comes along, its size kept.
    SetWindowPos(m_main.GetHwnd(), nullptr, 220, 130, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    // Docked reads the main window's rectangle anew at each try, and takes from `first` just the
    // size. The place is awaited because a move on a real display need not be finished when
    // SetWindowPos returns.
    ASSERT_TRUE(Pump([&] { return RectOf(prompt->GetHwnd()) == Docked(first) && uikit_testing::IsLaidOut(*prompt); }))
        << "prompt at " << RectOf(prompt->GetHwnd()).left << "," << RectOf(prompt->GetHwnd()).top;
    EXPECT_EQ(RectOf(prompt->GetHwnd()).Size(), first.Size());
    std::string error;
    EXPECT_TRUE(prompt->SaveToPng(SOUI::SStringW(testing_support::TestOutputPath("SDlgTovuInviteCommentGuiTest.png").wstring()),
                                  &error))
        << error;

    // A real click on the fourth star submits four and ends the prompt.
    const CRect stars = prompt->FindChildByID(SDlgTovuInviteComment::kIdStars)->GetWindowRect();
    // Star n of five has its centre at (2n - 1) / 10 of the row, so the fourth lies at 7/10: in a
    // row 100 wide that is 70, midway between 60 and 80.
    ASSERT_TRUE(uikit_testing::ClickAt(m_display, *prompt,
                                       SOUI::CPoint(stars.left + stars.Width() * 7 / 10, stars.CenterPoint().y)));
    // The click comes back through the display, so the trace is read only once the prompt has
    // gone.
    ASSERT_TRUE(Pump([&] { return SDlgTovuInviteComment::Instance() == nullptr; }));
    EXPECT_NE(testing_support::ServiceTrace(m_trace).find("tovu Rating.Submit 4\n"), std::string::npos)
        << testing_support::ServiceTrace(m_trace);
    EXPECT_TRUE(SDlgTovuInviteComment::IsAnswered());
}

}  // namespace
