/*
 * Drives the bit-rate dialog with key events sent through the X server instead of calls into its
 * widgets. The modal hook runs the scenario while DoModal is active, and the row is checked after
 * DoModal returns. Input arrives asynchronously, so the steps wait with PumpUntil before reading
 * what a key or click changed.
 */
#include "SDlgVideoCompressSetting.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "SSliderBar.h"
#include "TestOutput.h"
#include "Utf.h"
#include "WidgetRegistration.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/keysym.h>

#include "MainOverDisplayFixture.h"

using SOUI::SDlgVideoCompressSetting;
using SOUI::SHostDialog;
using SOUI::SStringW;
using testing_support::PumpUntil;

namespace {

class SDlgVideoCompressSettingGuiTest : public MainOverDisplayFixture {
protected:
    void SetUp() override {
        MainOverDisplayFixture::SetUp();
        // A skip in the base SetUp leaves just that function, so this one has to ask before it
        // uses the kit.
        if (!IsSkipped()) SOUI::RegisterWidgetFactories(m_kit.App());
    }
    void Key(KeySym sym, bool down) {
        // XTest wants a keycode, not a keysym. The flush sends the request now instead of leaving
        // it in Xlib's output buffer.
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, sym), down ? True : False, CurrentTime);
        XFlush(m_display);
    }
    void Tap(KeySym sym) {
        Key(sym, true);
        Key(sym, false);
    }
};

}  // namespace

// A 3000 kbit/s row: real keys type 5000, Tab leaves the edit, which then reads 3000 with the
// slider at its end, and OK writes the row.
TEST_F(SDlgVideoCompressSettingGuiTest, RealKeysTypeARateAboveTheSourceAndLeavingTheEditTakesItDown) {
    auto row = std::make_shared<CPInfoItem>(L"");
    row->videoKbps = 3000;
    row->targetAudioBitRate = 128000;
    row->duration = 60;
    row->percent = 70;
    row->targetVideoBitRate = 2100000;
    SDlgVideoCompressSetting dlg(row, 2073600);
    SHostDialog::SetModalHook([&](SHostDialog*, const SStringW&) -> std::optional<INT_PTR> {
        // Ending with -1 makes the kEndOk check below fail if the dialog is never laid out.
        if (!PumpUntil([&] { return uikit_testing::IsLaidOut(dlg); })) return -1;
        SOUI::SWindow* edit = dlg.FindChildByName(L"edit_bitrate");
        auto* slider = dlg.FindChildByName2<SOUI::SSliderBar>(L"video_slider");
        EXPECT_TRUE(Click(dlg, L"edit_bitrate"));
        EXPECT_TRUE(PumpUntil([&] { return edit->IsFocused(); }));
        // Control is held down around A to select the old text, so the digits replace 2100 instead
        // of adding to it.
        Key(XK_Control_L, true);
        Tap(XK_a);
        Key(XK_Control_L, false);
        for (KeySym sym : {XK_5, XK_0, XK_0, XK_0}) Tap(sym);
        EXPECT_TRUE(PumpUntil([&] { return edit->GetWindowText() == L"5000"; }))
            << win32::EncodeUtf8(edit->GetWindowText().str());
        EXPECT_EQ(slider->GetValue(), 90);
        EXPECT_EQ(dlg.CurrentBitRate(), 5000000);
        Tap(XK_Tab);
        EXPECT_TRUE(PumpUntil([&] { return edit->GetWindowText() == L"3000"; }))
            << win32::EncodeUtf8(edit->GetWindowText().str());
        EXPECT_EQ(slider->GetValue(), 90);
        EXPECT_EQ(dlg.CurrentBitRate(), 3000000);
        std::string error;
        EXPECT_TRUE(dlg.SaveToPng(testing_support::TestOutputPath("SDlgVideoCompressSettingGui.png").wstring(), &error))
            << error;
        EXPECT_TRUE(Click(dlg, L"btnOk"));
        return std::nullopt;
    });
    // Has to exist before DoModal, which blocks until the dialog ends.
    testing_support::LoopWatchdog watchdog(20);
    EXPECT_EQ(dlg.DoModal(m_main->GetHwnd()), SDlgVideoCompressSetting::kEndOk);
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(row->targetVideoBitRate, 3000000);
    EXPECT_EQ(row->percent, 100);
}
