/*
 * Shows the toast over a main window on a real display and checks the icon's gap, the centring and
 * a saved picture. The main window is created and laid out first, because the toast asks for its
 * handle when it places itself. Layout arrives through the message loop, so the test pumps until
 * each window is laid out before it measures anything.
 */
#include "SDlgToastOwn.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "GlobalUiResources.h"
#include "HostSnapshot.h"
#include "KitTestApp.h"
#include "MessagePump.h"
#include "SDisplaySetup.h"
#include "SGtkPresenter.h"
#include "Screen.h"
#include "TestOutput.h"

// Last: it brings Xlib's macros.
#include "RealInput.h"

using SOUI::CRect;
using SOUI::SDlgToastOwn;
using SOUI::SHostWnd;
using testing_support::PumpUntil;

namespace {

const char kMainLayout[] =
    "<SOUI name='main' width='640' height='400' title='main'>"
    "<root colorBkgnd='#F5F7FA'><text pos='20,20' font='size:14' colorText='#333333'>PDF 压缩</text></root>"
    "</SOUI>";

class SDlgToastOwnGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tested before anything is loaded or created, so a machine without a display skips the
        // test instead of failing it.
        if (std::getenv("DISPLAY") == nullptr || !SOUI::SDisplaySetup::Install(m_kit.App())) {
            GTEST_SKIP() << "no display";
        }
        SOUI::LoadGlobalUiResources(m_resources, nullptr, L"default");
        m_kit.AddXml("layout", "main", kMainLayout);
        ASSERT_NE(m_main.Create(nullptr, WS_POPUP, 0, 40, 40, 0, 0), nullptr);
        m_main.ShowWindow(SW_SHOW);
        ASSERT_TRUE(PumpUntil([&] { return uikit_testing::IsLaidOut(m_main); }));
        SDlgToastOwn& toast = SDlgToastOwn::Instance();
        ASSERT_NE(toast.Create(), nullptr);
        toast.SendMessage(WM_INITDIALOG);
        toast.ShowWindow(SW_HIDE);
        // The lambda holds the fixture's address, so the process-wide toast must not outlive the
        // fixture.
        toast.SetTopOwnerSource([this] { return m_main.GetHwnd(); });
    }
    void TearDown() override {
        // Goes first, while the main window that the toast's owner source refers to still exists.
        SDlgToastOwn::DestroyInstance();
        // TearDown also runs after a skipped or failed SetUp, when the main window may never have
        // been created.
        if (m_main.IsWindow()) m_main.DestroyWindow();
        SOUI::ReleaseGlobalUiResources(m_resources);
        win32::SetScreen(nullptr);
    }
    uikit_testing::KitTestApp m_kit;
    SOUI::GlobalUiResources m_resources;
    SHostWnd m_main{L"LAYOUT:main"};
};

}  // namespace

TEST_F(SDlgToastOwnGuiTest, AToastWithAnIconIsShownOverTheMainWindowWithTheGapBeforeItsText) {
    SDlgToastOwn& toast = SDlgToastOwn::Instance().Show(L"已添加 3 个文件", L"gs_icon_tip_info");
    // Until the toast is laid out its rectangles mean nothing, so nothing is read before this
    // succeeds.
    ASSERT_TRUE(PumpUntil([&] { return uikit_testing::IsLaidOut(toast); }));
    const CRect icon = toast.FindChildByName(L"toast_img_tip")->GetWindowRect();
    ASSERT_EQ(toast.GetLineWindows().size(), 1u);
    const CRect line = toast.GetLineWindows()[0]->GetWindowRect();
    EXPECT_EQ(icon.Width(), 24);
    EXPECT_EQ(line.left - icon.right, 8);
    // Centred over the main window.
    CRect main, shown;
    m_main.GetWindowRect(&main);
    toast.GetWindowRect(&shown);
    // One pixel of tolerance covers the halving of odd widths and heights.
    EXPECT_NEAR(shown.CenterPoint().x, main.CenterPoint().x, 1);
    EXPECT_NEAR(shown.CenterPoint().y, main.CenterPoint().y, 1);
    const std::filesystem::path png = testing_support::TestOutputPath("SDlgToastOwnGuiTest.png");
    std::string error;
    EXPECT_TRUE(uikit_testing::SaveHostsPng({&m_main, &toast}, png, &error)) << error;
}
