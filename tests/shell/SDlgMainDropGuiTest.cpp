// Files dragged for real (XTest) from a GTK window onto a home card of the main window reach the
// card's page through the loading dialog, and what it rejected is shown in the failed-files
// dialog.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "GtkUriSource.h"
#include "LoadingModule.h"
#include "MainWindowFixture.h"
#include "MessagePump.h"
#include "SDisplaySetup.h"
#include "SDlgErrorResult.h"
#include "SDlgMoDal.h"
#include "Screen.h"
#include "TempDir.h"
#include "TestOutput.h"

// Last: it brings Xlib's macros.
#include "RealInput.h"

namespace {

namespace fs = std::filesystem;
using shell_testing::LoadingModule;
using testing_support::PumpUntil;

// Each test here needs an X display. The fixture keeps its own X connection for the fake input and
// answers modal dialogs through a hook, so a test body never waits for a user.
class SDlgMainDropGuiTest : public shell_testing::MainWindowFixture {
protected:
    void SetUp() override {
        // A skip here leaves SetUp before the connection is opened, yet gtest still calls
        // TearDown, hence its null check.
        if (std::getenv("DISPLAY") == nullptr || !SOUI::SDisplaySetup::Install(App())) GTEST_SKIP() << "no display";
        CModuleRegistry::SetFactoryForTesting(shell_testing::LoadingModuleFactory(modules));
        SOUI::SHostDialog::SetModalHook([this](SOUI::SHostDialog* dlg, const SOUI::SStringW& layout) {
            boxes.push_back(layout.str());
            // An empty optional lets the loading dialog run for real; every other dialog is
            // recorded and answered with 1 at once.
            if (layout == L"LAYOUT:XML_LOADINGFILES") return std::optional<INT_PTR>();
            if (dynamic_cast<SOUI::SDlgErrorResult*>(dlg) != nullptr) {
                ++failedShown;
                // The dialog is saved from inside the hook, before the answer ends it.
                const fs::path png = testing_support::TestOutputPath("SDlgMainDropGuiTest_failed.png");
                std::string error;
                EXPECT_TRUE(dlg->SaveToPng(SOUI::SStringW(png.wstring().c_str()), &error)) << error;
            }
            return std::optional<INT_PTR>(1);
        });
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override {
        if (m_display != nullptr) XCloseDisplay(m_display);
        win32::SetScreen(nullptr);
    }
    void MoveTo(int x, int y) {
        XTestFakeMotionEvent(m_display, -1, x, y, CurrentTime);
        // Xlib buffers requests, so without the flush the motion could stay unsent while the test
        // pumps messages.
        XFlush(m_display);
    }

    Display* m_display = nullptr;
    int failedShown = 0;
};

TEST_F(SDlgMainDropGuiTest, FilesDroppedOnAHomeCardReachItsPageThroughTheLoadingDialog) {
    testing_support::TempDir dir;
    const fs::path pdf = dir.path() / "a.pdf";
    const fs::path txt = dir.path() / "b.txt";
    std::ofstream(pdf) << "x";
    std::ofstream(txt) << "x";

    SDlgMain* main = Main();
    // SWP_NOSIZE makes the two zeros ignored. The pointer path below starts at (70, 60), left of
    // and above the requested position.
    main->SetWindowPos(nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ASSERT_TRUE(PumpUntil([&] { return uikit_testing::IsLaidOut(*main); }));
    uikit_testing::UriSource source({uikit_testing::FileUri(pdf.string()), uikit_testing::FileUri(txt.string())});
    ASSERT_TRUE(PumpUntil([&] { return source.IsLaidOut(); }));

    ASSERT_TRUE(uikit_testing::BeginDrag(m_display, source));

    main->UpdateLayout();
    const SOUI::CRect card = main->FindChildByID(104)->GetWindowRect();
    // The card's centre is relative to the main window, while XTest moves the pointer in screen
    // coordinates.
    POINT target{card.CenterPoint().x, card.CenterPoint().y};
    ::ClientToScreen(main->GetHwnd(), &target);
    // All the way to the card: the cards passed on the way take the drag too.
    for (int step = 1; step <= 5; ++step) {
        // Multiplying before dividing makes step 5 land exactly on the target: with target.x = 570
        // the steps are 170, 270, 370, 470 and 570.
        MoveTo(70 + (target.x - 70) * step / 5, 60 + (target.y - 60) * step / 5);
        // The condition never holds, so this pumps until its limit and lets both windows handle
        // the motion.
        PumpUntil([&] { return false; }, 1);
    }
    ASSERT_TRUE(PumpUntil([&] { return source.Accepted(); }));
    // False releases the button, which drops the files; released before the target accepted, the
    // drag would end without a drop.
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XFlush(m_display);

    LoadingModule* module = static_cast<LoadingModule*>(modules.at(CModuleRegistry::kPdfCompress));
    ASSERT_TRUE(PumpUntil([&] { return Registry().currentId == CModuleRegistry::kPdfCompress; }))
        << "dialogs " << boxes.size() << ", lists " << module->lists.size() << ", accepted " << module->accepted.size();
    // One drop means one load: a.pdf reaches the page and b.txt alone causes the single failure
    // dialog.
    EXPECT_EQ(std::count(boxes.begin(), boxes.end(), L"LAYOUT:XML_LOADINGFILES"), 1);
    EXPECT_EQ(module->accepted, std::vector<std::wstring>{pdf.wstring()});
    EXPECT_EQ(failedShown, 1);
}

}  // namespace

namespace {

TEST_F(SDlgMainDropGuiTest, BusyMaskCoversTheWindowWithItsAnimation) {
    SDlgMain* main = Main();
    ASSERT_TRUE(PumpUntil([&] { return uikit_testing::IsLaidOut(*main); }));
    // SendMessageW returns only after the window handled the message, so the mask can be examined
    // straight away.
    SendMessageW(main->GetHwnd(), SDlgMain::kMsgShowMask, 0, 0);
    SDlgMoDal* mask = main->GetBusyMask();
    ASSERT_NE(mask, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return uikit_testing::IsLaidOut(*mask); }));
    const fs::path png = testing_support::TestOutputPath("SDlgMainDropGuiTest_mask.png");
    std::string error;
    EXPECT_TRUE(mask->SaveToPng(SOUI::SStringW(png.wstring().c_str()), &error)) << error;
    // Balances the show above, as the mask counts its nesting depth.
    SendMessageW(main->GetHwnd(), SDlgMain::kMsgHideMask, 0, 0);
}

}  // namespace
