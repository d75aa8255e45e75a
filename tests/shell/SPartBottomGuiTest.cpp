/*
 * Shows the bottom band in a real window, checks where the update button and the version text
 * stand, and clicks the button through the X server. The click has to come back as one command to
 * the host, which is the whole path from input to the owner.
 */
#include "SPartBottom.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "BottomPartFixture.h"
#include "SDisplaySetup.h"
#include "Screen.h"
#include "TestOutput.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "RealInput.h"

namespace {

// The bottom band on the display: real text and pictures, real clicks.
class SPartBottomGuiTest : public shell_testing::BottomPartFixture {
protected:
    void SetUp() override {
        BottomPartFixture::SetUp();
        // GTEST_SKIP returns from SetUp here, so m_display stays null; TearDown still runs and
        // therefore checks it.
        if (std::getenv("DISPLAY") == nullptr || !SOUI::SDisplaySetup::Install(m_app)) GTEST_SKIP() << "no display";
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override {
        // The base goes first, while the X connection and the installed screen still exist; the
        // screen is reset last.
        BottomPartFixture::TearDown();
        if (m_display != nullptr) XCloseDisplay(m_display);
        win32::SetScreen(nullptr);
    }
    Display* m_display = nullptr;
};

TEST_F(SPartBottomGuiTest, BandShowsVersionAndUpdateButtonAndARealClickAsksForTheUpdateCheck) {
    // 306 is above the local version 305, which is what makes the update button visible.
    MakeBottom(L"[SERVER]\r\nLatestVersion=306\r\n");
    m_host->ShowWindow(SW_SHOWNORMAL);
    ASSERT_TRUE(testing_support::PumpUntil([&] { return uikit_testing::IsLaidOut(*m_host); }));
    SOUI::SWindow* update = m_host->FindChildByName(L"btn_update");
    SOUI::SWindow* version = m_host->FindChildByName(L"version");
    ASSERT_TRUE(update->IsVisible());
    EXPECT_EQ(version->GetWindowText(), L"版本号：v3.0.5");
    // The update button stands 126 pixels from the right edge, the version text after it.
    const SOUI::CRect band = m_host->FindChildByName(L"part_bottom")->GetWindowRect();
    // Both rectangles are in the host's coordinates, so they can be compared directly.
    EXPECT_EQ(update->GetWindowRect().left, band.right - 126);
    EXPECT_GT(version->GetWindowRect().left, update->GetWindowRect().right);
    EXPECT_LE(version->GetWindowRect().right, band.right);
    std::string error;
    EXPECT_TRUE(m_host->SaveToPng(testing_support::TestOutputPath("SPartBottomGui.png").wstring(), &error)) << error;

    ASSERT_TRUE(uikit_testing::ClickAt(m_display, *m_host, update->GetWindowRect().CenterPoint()));
    // The click travels through the X server and the message queue, so the command has to be
    // waited for. Comparing the full list afterwards also catches a second command from one click.
    EXPECT_TRUE(testing_support::PumpUntil([&] { return !m_host->commands.empty(); }));
    EXPECT_EQ(m_host->commands, std::vector<WPARAM>({SPartBottom::kCmdCheckUpdate}));
}

}  // namespace
