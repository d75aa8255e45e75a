/*
 * Drives the settings dialog with real clicks over a main window and checks what a confirmed or
 * dismissed change leaves behind. Each test seeds config.ini in a temporary data home, reloads the
 * GlobalSetting singleton from it, and runs the dialog with a modal hook that clicks the boxes.
 * Afterwards it compares four outcomes: the settings in memory, the bytes on disk, the notices the
 * main window received and the lines of the toast. The settings and the toast are process-wide, so
 * the fixture resets both after each test.
 */
#include "SDlgFileComSet.h"

#include <gtk/gtk.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "GlobalSetting.h"
#include "IniBytes.h"
#include "SDlgToastOwn.h"
#include "TempDir.h"
#include "TestOutput.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include "MainOverDisplayFixture.h"

using SOUI::SHostDialog;
using SOUI::SStringW;
using testing_support::PumpUntil;
using testing_support::TempDir;

namespace {

// The main window: keeps the output-setting notices it gets.
class RecordingMain : public SOUI::SHostWnd {
public:
    RecordingMain() : SHostWnd(L"LAYOUT:main") {}
    BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                              DWORD id = 0) override {
        // Only records; the message still goes on to the base class, so the window behaves as
        // usual.
        if (msg == SDlgFileComSet::kMsgOutputSettingChanged) notices.push_back(wParam);
        return SHostWnd::ProcessWindowMessage(hWnd, msg, wParam, lParam, lResult, id);
    }
    std::vector<WPARAM> notices;
};

class SDlgFileComSetGuiTest : public MainOverDisplayFixture {
protected:
    void SetUp() override {
        MainOverDisplayFixture::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be checked again
        // here before any window is made.
        if (IsSkipped()) return;
        // The toast must exist before a dialog reports to it. It is created, initialised and
        // hidden again here, so the tests can read its lines without it covering the clicks.
        SOUI::SDlgToastOwn& toast = SOUI::SDlgToastOwn::Instance();
        ASSERT_NE(toast.Create(), nullptr);
        toast.SendMessage(WM_INITDIALOG);
        toast.ShowWindow(SW_HIDE);
    }
    // Runs after a skipped SetUp as well. The toast and settings go first, while the base fixture
    // is still up.
    void TearDown() override {
        SOUI::SDlgToastOwn::DestroyInstance();
        GlobalSetting::ResetForTesting();
        MainOverDisplayFixture::TearDown();
    }
    std::unique_ptr<SOUI::SHostWnd> MakeMain() override { return std::make_unique<RecordingMain>(); }
    // The cast holds because MakeMain above creates the fixture's main window as a RecordingMain.
    RecordingMain& Main() { return static_cast<RecordingMain&>(*m_main); }

    std::filesystem::path DataFolder() const { return m_home.dir().path() / "data" / "ZoVIRAzovezidEr"; }
    // config.ini with `text` (UTF-16LE), loaded as start-up loads it.
    void LoadSettings(const std::wstring& text) {
        m_home.dir().WriteFile("data/ZoVIRAzovezidEr/config.ini", testing_support::Utf16LeFile(text));
        // Drops the values of an earlier load, so the settings come from this file and the
        // defaults alone.
        GlobalSetting::ResetForTesting();
        GlobalSetting::Instance().Load();
    }
    std::string ConfigBytes() const { return TempDir::ReadFile(DataFolder() / "config.ini"); }
    static bool Checked(SOUI::SHostWnd& host, const wchar_t* name) {
        return host.FindChildByName(name)->IsChecked() != FALSE;
    }

    testing_support::ScopedDataHome m_home;
};

}  // namespace

TEST_F(SDlgFileComSetGuiTest, BoxesShowTheSettingsAndRealClicksToggleAndSaveThem) {
    // The two boxes start in opposite states, so one test covers a change from 1 to 0 and one from
    // 0 to 1.
    LoadSettings(L"[PUBLIC]\r\ndoneCreatDir=1\r\nvideoHw=0\r\n");
    SDlgFileComSet dlg(Main().GetHwnd());
    bool shown = false;
    SHostDialog::SetModalHook([&](SHostDialog*, const SStringW&) -> std::optional<INT_PTR> {
        shown = PumpUntil([&] { return uikit_testing::IsLaidOut(dlg); });
        // 0 differs from the 8 expected of DoModal, so a layout that never settles shows up as a
        // failure.
        if (!shown) return 0;
        EXPECT_TRUE(Checked(dlg, L"check_done_creatNewDir"));
        EXPECT_FALSE(Checked(dlg, L"check_video_openHW"));
        // At 100 % the layout's size is above the minimum: kept, and centred on the main window.
        const RECT rc = Rect(dlg);
        const RECT main = Rect(Main());
        EXPECT_EQ(rc.right - rc.left, 346);
        EXPECT_EQ(rc.bottom - rc.top, 182);
        EXPECT_EQ((rc.left + rc.right) / 2, (main.left + main.right) / 2);
        std::string error;
        EXPECT_TRUE(dlg.SaveToPng(testing_support::TestOutputPath("SDlgFileComSetGui.png").wstring(), &error)) << error;
        EXPECT_TRUE(Click(dlg, L"check_done_creatNewDir"));
        EXPECT_TRUE(Click(dlg, L"check_video_openHW"));
        EXPECT_TRUE(Click(dlg, L"btn_set_ok"));
        // The click on btn_set_ok has to end the dialog, so the hook gives no code.
        return std::nullopt;
    });
    testing_support::LoopWatchdog watchdog(20);
    // Closing without saving also ends with 8, so the code says nothing about success; the notice,
    // the file and the toast do.
    EXPECT_EQ(dlg.DoModal(Main().GetHwnd()), 8);
    EXPECT_TRUE(shown);
    EXPECT_FALSE(watchdog.Fired());
    // Lets a notice still waiting in the queue reach the main window before it is counted.
    win32::PumpPending();
    EXPECT_EQ(Main().notices, std::vector<WPARAM>({0}));
    EXPECT_FALSE(GlobalSetting::Instance().doneCreatDir);
    EXPECT_TRUE(GlobalSetting::Instance().videoHw);
    // Saving writes the three settings missing from the seeded file too, after the two that were
    // there.
    EXPECT_EQ(ConfigBytes(), testing_support::Utf16LeFile(L"[PUBLIC]\r\ndoneCreatDir=0\r\nvideoHw=1\r\n"
                                                          L"doneOpenFile=1\r\ndoubleclickfile=1\r\n"
                                                          L"haveFileRelation=0\r\n"));
    EXPECT_EQ(SOUI::SDlgToastOwn::Instance().GetLines(), std::vector<SStringW>({L"配置成功"}));
}

TEST_F(SDlgFileComSetGuiTest, ClosingWritesAndPostsNothing) {
    LoadSettings(L"[PUBLIC]\r\ndoneCreatDir=0\r\n");
    // The exact bytes: a save would add the missing keys, so even an unchanged value written back
    // would be noticed.
    const std::string before = ConfigBytes();
    SDlgFileComSet dlg(Main().GetHwnd());
    SHostDialog::SetModalHook([&](SHostDialog*, const SStringW&) -> std::optional<INT_PTR> {
        if (!PumpUntil([&] { return uikit_testing::IsLaidOut(dlg); })) return 0;
        // A box is changed before closing, so there is something to discard.
        EXPECT_TRUE(Click(dlg, L"check_done_creatNewDir"));
        EXPECT_TRUE(Click(dlg, L"btn_close"));
        return std::nullopt;
    });
    testing_support::LoopWatchdog watchdog(20);
    EXPECT_EQ(dlg.DoModal(Main().GetHwnd()), 8);
    // A wrongly posted notice would arrive here; without the pump the empty list would prove
    // nothing.
    win32::PumpPending();
    EXPECT_TRUE(Main().notices.empty());
    EXPECT_EQ(ConfigBytes(), before);
    EXPECT_FALSE(GlobalSetting::Instance().doneCreatDir);
    EXPECT_TRUE(SOUI::SDlgToastOwn::Instance().GetLines().empty());
}

TEST_F(SDlgFileComSetGuiTest, AFileInTheWayOfConfigIniIsToldInsteadOfTheSuccessToast) {
    // A file stands where the data folder should be: config.ini cannot be written.
    m_home.dir().WriteFile("data/ZoVIRAzovezidEr", "not a folder");
    GlobalSetting::ResetForTesting();
    GlobalSetting::Instance().Load();
    SDlgFileComSet dlg(Main().GetHwnd());
    std::vector<std::wstring> layouts;
    // Called for two boxes, told apart by address: the settings dialog, which gets the clicks, and
    // the failure box its save brings up, which is answered with 1.
    SHostDialog::SetModalHook([&](SHostDialog* box, const SStringW& layout) -> std::optional<INT_PTR> {
        layouts.push_back(layout.str());
        if (box == &dlg) {
            if (!PumpUntil([&] { return uikit_testing::IsLaidOut(dlg); })) return 0;
            EXPECT_TRUE(Click(dlg, L"check_video_openHW"));
            EXPECT_TRUE(Click(dlg, L"btn_set_ok"));
            return std::nullopt;
        }
        // The failure box, over the settings dialog.
        EXPECT_TRUE(PumpUntil([&] { return uikit_testing::IsLaidOut(*box); }));
        std::string error;
        EXPECT_TRUE(box->SaveToPng(testing_support::TestOutputPath("SDlgFileComSetGui_saveFailed.png").wstring(), &error))
            << error;
        return 1;
    });
    testing_support::LoopWatchdog watchdog(20);
    EXPECT_EQ(dlg.DoModal(Main().GetHwnd()), 8);
    EXPECT_FALSE(watchdog.Fired());
    // Must stop here if no second box appeared, since layouts[1] is read next.
    ASSERT_EQ(layouts.size(), 2u);
    EXPECT_EQ(layouts[1], L"LAYOUT:XML_TIP");
    EXPECT_TRUE(SOUI::SDlgToastOwn::Instance().GetLines().empty());
    EXPECT_EQ(TempDir::ReadFile(DataFolder()), "not a folder");
    // The new value holds for this run.
    EXPECT_FALSE(GlobalSetting::Instance().videoHw);
}

TEST_F(SDlgFileComSetGuiTest, AWindowSmallerThanTheMinimumGrowsToItAndALargerOneKeepsItsSize) {
    LoadSettings(L"");
    SDlgFileComSet dlg(Main().GetHwnd());
    SHostDialog::SetModalHook([&](SHostDialog*, const SStringW&) -> std::optional<INT_PTR> {
        if (!PumpUntil([&] { return uikit_testing::IsLaidOut(dlg); })) return 0;
        // Width and height grow independently. The minimum is 334 x 162 (320 + 14 by 148 + 14), so
        // 300 x 400 becomes 334 x 400: only the width was too small.
        const struct {
            int width, height, wantWidth, wantHeight;
        } kCases[] = {{200, 100, 334, 162}, {300, 400, 334, 400}, {500, 300, 500, 300}};
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.width);
            // Resized without moving, which leaves the window off centre; FitToContent has to
            // centre it again.
            dlg.SetWindowPos(nullptr, 0, 0, c.width, c.height, SWP_NOMOVE | SWP_NOZORDER);
            dlg.FitToContent();
            const RECT rc = Rect(dlg);
            const RECT main = Rect(Main());
            // 320 x 148 at 100 % plus the 7-pixel shadow padding on each side.
            EXPECT_EQ(rc.right - rc.left, c.wantWidth);
            EXPECT_EQ(rc.bottom - rc.top, c.wantHeight);
            EXPECT_EQ((rc.left + rc.right) / 2, (main.left + main.right) / 2);
        }
        return 8;
    });
    EXPECT_EQ(dlg.DoModal(Main().GetHwnd()), 8);
}
