/*
 * Drives an edit2 box with real X11 input while its dialog runs its own modal loop, and checks
 * that a click starts editing, digits arrive and a press elsewhere ends it. The fixture opens an X
 * connection through which the clicks and keys are sent. The modal hook waits for the layout,
 * subscribes to the box's state event and then plays the input. The handler for the end of editing
 * keeps the text, saves a picture and closes the dialog with 1, so the result of DoModal shows
 * that the whole chain ran.
 */
#include "SCtrlEditEx.h"
#include "TestOutput.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "MessagePump.h"
#include "SDisplaySetup.h"
#include "SEvtEditStateChanged.h"
#include "SHostDialog.h"
#include "Screen.h"
#include "Utf.h"

// Last: Xlib's macros (None, Bool, Status) would break the headers above.
#include <X11/keysym.h>

#include "RealInput.h"

using SOUI::CPoint;
using SOUI::SCtrlEditEx;
using SOUI::SHostDialog;
using SOUI::SStringW;
using testing_support::PumpUntil;

namespace {

const char kDialogLayout[] =
    "<SOUI name='dlg' width='320' height='160' title='settings'><root colorBkgnd='#FFFFFF'>"
    "<edit2 name='width' pos='20,20' size='120,30' font='size:14' colorBkgnd='#F5F7FA' cueText='宽度'/>"
    "<button name='ok' pos='200,20' size='80,30'/>"
    "</root></SOUI>";

class SCtrlEditExGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr || !SOUI::SDisplaySetup::Install(m_kit.App())) {
            GTEST_SKIP() << "no display";
        }
        m_kit.AddXml("layout", "dlg", kDialogLayout);
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override {
        // The hook's lambda refers to locals of the test body, which are gone by the time this
        // runs, so it must not stay installed.
        SHostDialog::SetModalHook(nullptr);
        // TearDown also runs after a skipped SetUp, when the display was never opened.
        if (m_display != nullptr) XCloseDisplay(m_display);
        win32::SetScreen(nullptr);
    }
    void TypeKey(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(m_display, sym);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        // Xlib buffers requests; without the flush the key events could stay in the client.
        XFlush(m_display);
    }

    uikit_testing::KitTestApp m_kit;
    Display* m_display = nullptr;
};

}  // namespace

TEST_F(SCtrlEditExGuiTest, RealClicksAndKeysEditTheBoxInADialogsLoopAndAPressOutsideEndsIt) {
    SHostDialog dlg(L"LAYOUT:dlg");
    std::vector<bool> states;
    SStringW typed;
    // A returned value ends the modal call with it, so each early 0 fails the expected 1 below;
    // nullopt lets the dialog's loop run.
    SHostDialog::SetModalHook([&](SHostDialog*, const SStringW&) -> std::optional<INT_PTR> {
        auto* presenter = dynamic_cast<SOUI::SGtkPresenter*>(dlg.GetPresenter());
        auto* box = dlg.FindChildByName2<SCtrlEditEx>(L"width");
        if (presenter == nullptr || box == nullptr) return 0;
        if (!PumpUntil([&] { return uikit_testing::IsLaidOut(dlg); })) return 0;
        box->GetEventSet()->subscribeEvent(
            SOUI::SEvtEditStateChanged::EventID, SOUI::FunctorSlot([&states, &typed, &dlg, box](SOUI::EventArgs* e) {
                const bool editing = static_cast<SOUI::SEvtEditStateChanged*>(e)->bEditing;
                states.push_back(editing);
                if (editing) return true;
                typed = box->GetWindowText();
                const std::filesystem::path png = testing_support::TestOutputPath("SCtrlEditExGuiTest.png");
                std::string error;
                EXPECT_TRUE(dlg.SaveToPng(SStringW(png.wstring()), &error)) << error;
                dlg.EndDialog(1);
                return true;
            }));
        // Into the box and three digits; then a press on the dialog's empty space, which the
        // dialog's own loop serves.
        EXPECT_TRUE(uikit_testing::ClickAt(m_display, dlg, box->GetWindowRect().CenterPoint()));
        // Keys go to whatever has the focus, so typing waits until the box is editing.
        EXPECT_TRUE(PumpUntil([&] { return box->IsEditing(); }));
        for (KeySym sym : {XK_6, XK_4, XK_0}) TypeKey(sym);
        EXPECT_TRUE(PumpUntil([&] { return box->GetWindowText().GetLength() == 3; }))
            << box->GetWindowText().GetLength();
        // The box covers x 20 to 140 and the button x 200 to 280, both ending at y = 50, so (160,
        // 120) hits neither.
        EXPECT_TRUE(uikit_testing::ClickAt(m_display, dlg, CPoint(160, 120)));
        return std::nullopt;
    });
    // Only the end of editing calls EndDialog; if it never came, the loop would have no other way
    // out here.
    testing_support::LoopWatchdog watchdog(20);
    EXPECT_EQ(dlg.DoModal(), 1);
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_EQ(typed, L"640") << win32::EncodeUtf8(typed.str());
}
