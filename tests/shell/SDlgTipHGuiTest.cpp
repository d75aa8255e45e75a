/*
 * Shows the tip box modally over the main window on a display and checks its size, place, texts
 * and result codes. Run installs a modal hook before DoModal; the hook waits for the layout and
 * then hands over to the test's own steps. Those steps either return a code, which ends the box,
 * or post or click something and return nullopt, so that the code has to come from the box itself.
 */
#include "SDlgTipH.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "ScopedScreen.h"
#include "TestOutput.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "MainOverDisplayFixture.h"
#include "ProgramUnderTest.h"

using SOUI::SDlgTipH;
using SOUI::SHostDialog;
using SOUI::SStringW;
using testing_support::PumpUntil;

namespace {

class SDlgTipHGuiTest : public MainOverDisplayFixture {
protected:
    void SetUp() override {
        // A skip in the base SetUp only returns from that function, so this one goes on and must
        // ask IsSkipped before it touches m_kit.
        MainOverDisplayFixture::SetUp();
        // The program's own skins: the box's picture.
        if (!IsSkipped()) m_kit.App().InitUiDef(L"uidef:xml_init");
    }
    // Runs `box` over the main window; `act` runs once it is on the display (nullopt: the
    // box's own loop goes on).
    INT_PTR Run(SDlgTipH& box, const std::function<std::optional<INT_PTR>()>& act) {
        SHostDialog::SetModalHook([&](SHostDialog*, const SStringW&) -> std::optional<INT_PTR> {
            // Positions and texts are read only after the layout. If the layout never comes, -1
            // ends the box without running `act`, and a test that expects 1 or 8 then fails.
            if (!PumpUntil([&] { return uikit_testing::IsLaidOut(box); })) return -1;
            return act();
        });
        // Set up before DoModal because that call blocks: a button that fails to end the box would
        // otherwise hang the whole test run. Fired turns that case into a test failure.
        testing_support::LoopWatchdog watchdog(20);
        const INT_PTR code = box.DoModal(m_main->GetHwnd());
        EXPECT_FALSE(watchdog.Fired());
        return code;
    }
};

}  // namespace

TEST_F(SDlgTipHGuiTest, ExportDoneBoxSitsOverTheMainWindowFollowsItAndItsButtonGivesOne) {
    SDlgTipH box(SDlgTipH::kTypeExportDone, L"", L"", L"导出成功", L"确认", L"取消");
    const INT_PTR code = Run(box, [&]() -> std::optional<INT_PTR> {
        const RECT rc = Rect(box);
        const RECT main = Rect(*m_main);
        // 292 by 242 is the size at scale 100; the 150 percent test below expects one and a half
        // times these numbers.
        EXPECT_EQ(rc.right - rc.left, 292);
        EXPECT_EQ(rc.bottom - rc.top, 242);
        EXPECT_EQ((rc.left + rc.right) / 2, (main.left + main.right) / 2);
        EXPECT_EQ((rc.top + rc.bottom) / 2, (main.top + main.bottom) / 2);
        EXPECT_EQ(box.FindChildByName(L"title_name")->GetWindowText(), L"导出成功");
        // The box was given 确认 but shows its own caption: for this type that text counts as "no
        // special wish". Another text is shown as given, see the next test.
        EXPECT_EQ(box.FindChildByName(L"btn_ok")->GetWindowText(), L"前往导出文件夹");
        EXPECT_FALSE(box.FindChildByName(L"imgLogo")->IsVisible());
        std::string error;
        EXPECT_TRUE(box.SaveToPng(testing_support::TestOutputPath("SDlgTipHGui.png").wstring(), &error)) << error;

        // The user drags the main window away: the box keeps its place over it.
        m_main->SetWindowPos(nullptr, main.left + 120, main.top + 70, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // Width and height were passed as 0 but SWP_NOSIZE ignores them, so the box must shift by
        // exactly 120 and 70. Polling is needed because the box follows through messages that
        // still have to be pumped.
        EXPECT_TRUE(PumpUntil([&] { return Rect(box).left == rc.left + 120 && Rect(box).top == rc.top + 70; }));
        EXPECT_TRUE(uikit_testing::IsLaidOut(box));
        // The whole screen: the box still over the middle of the moved main window.
        win32::PumpPending();
        // Returns once the X server has handled the requests sent on m_display, so the picture is
        // taken after them.
        XSync(m_display, False);
        const program_testing::Shot shot(m_display, DefaultRootWindow(m_display));
        EXPECT_TRUE(shot.Valid() && shot.SavePng(testing_support::TestOutputPath("SDlgTipHGui_followed.png")));
        EXPECT_TRUE(Click(box, L"btn_ok"));
        return std::nullopt;
    });
    // The hook returned nullopt, so this 1 was produced by btn_ok and not by the test.
    EXPECT_EQ(code, 1);
}

TEST_F(SDlgTipHGuiTest, OwnOkTextReplacesTheCaptionAndEveryWayOutButOkGivesEight) {
    // `way` both labels the case in a failure message and picks the branch below; a text that is
    // neither "close button" nor "Esc" falls through to WM_CLOSE.
    const struct {
        const wchar_t* okText;
        const wchar_t* caption;
        const char* way;
        INT_PTR code;
    } kCases[] = {
        {L"确认", L"前往导出文件夹", "close button", 8},
        {L"打开文件夹", L"打开文件夹", "Esc", 8},
        {L"确认", L"前往导出文件夹", "WM_CLOSE", 8},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.way);
        SDlgTipH box(SDlgTipH::kTypeExportDone, L"", L"", L"导出成功", c.okText, L"取消");
        const INT_PTR code = Run(box, [&]() -> std::optional<INT_PTR> {
            EXPECT_EQ(box.FindChildByName(L"btn_ok")->GetWindowText(), c.caption);
            const std::string way = c.way;
            if (way == "close button") {
                EXPECT_TRUE(Click(box, L"btn_close"));
            } else if (way == "Esc") {
                // Posted rather than sent, so that the box's own loop handles the keys after the
                // hook has returned. The last argument is the repeat count.
                box.PostMessage(WM_KEYDOWN, VK_ESCAPE, 1);
                box.PostMessage(WM_KEYUP, VK_ESCAPE, 1);
            } else {
                box.PostMessage(WM_CLOSE);
            }
            return std::nullopt;
        });
        EXPECT_EQ(code, c.code);
    }
}

TEST_F(SDlgTipHGuiTest, OnAMonitorAt150PercentTheBoxIsOneAndAHalfTimesAsLarge) {
    // One large monitor at 144 DPI.
    const RECT all{0, 0, 4000, 4000};
    // 144 DPI is 144 / 96 = 1.5 times the normal density: 292 * 1.5 = 438 and 242 * 1.5 = 363. The
    // monitor is set before the box is made and shown.
    testing_support::ScopedScreen screen({win32::MonitorDesc{all, all, 144, true}});
    SDlgTipH box(SDlgTipH::kTypeExportDone, L"", L"", L"导出成功", L"确认", L"取消");
    const INT_PTR code = Run(box, [&]() -> std::optional<INT_PTR> {
        const RECT rc = Rect(box);
        EXPECT_EQ(rc.right - rc.left, 438);
        EXPECT_EQ(rc.bottom - rc.top, 363);
        std::string error;
        EXPECT_TRUE(box.SaveToPng(testing_support::TestOutputPath("SDlgTipHGui150.png").wstring(), &error)) << error;
        // Ends the box from the hook, so the code checked below only shows that DoModal passes the
        // hook's value on.
        return 1;
    });
    EXPECT_EQ(code, 1);
}

// A note of the export-finished box shows between its picture and its button, all inside the box.
TEST_F(SDlgTipHGuiTest, AnExportDoneNoteShowsAboveTheButtonInsideTheBox) {
    SDlgTipH box(SDlgTipH::kTypeExportDone, L"1个文件超出目标大小", L"", L"导出成功", L"确认", L"取消");
    Run(box, [&]() -> std::optional<INT_PTR> {
        SOUI::SWindow* note = box.FindChildByName(L"text_tipText1");
        SOUI::SWindow* ok = box.FindChildByName(L"btn_ok");
        // With TRUE, SOUI also asks the parents, so a note inside a hidden container would fail
        // here.
        EXPECT_TRUE(note->IsVisible(TRUE));
        EXPECT_EQ(note->GetWindowText(), L"1个文件超出目标大小");
        const SOUI::CRect noteRect = note->GetWindowRect();
        const SOUI::CRect okRect = ok->GetWindowRect();
        const RECT rc = Rect(box);
        EXPECT_GT(noteRect.Height(), 0);
        EXPECT_LE(noteRect.bottom, okRect.top);
        // Child rectangles are relative to the box while `rc` is in screen coordinates, so the
        // button's bottom is compared with the box's height and not with rc.bottom.
        EXPECT_LE(okRect.bottom, rc.bottom - rc.top);
        std::string error;
        EXPECT_TRUE(box.SaveToPng(testing_support::TestOutputPath("SDlgTipHGui_note.png").wstring(), &error)) << error;
        return std::optional<INT_PTR>(2);
    });
}
