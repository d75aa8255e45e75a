/*
 * Checks the one toast of the process: its text line, icon, size, place and how it leaves the
 * focus alone. Show replaces text and icon, fits the window to them, centres it and restarts the
 * countdown. Because the toast is a singleton, SetUp creates and hides its window, and TearDown
 * destroys the instance, so that no text, icon or owner source reaches the next test. The modal
 * stack is shared too and is reset likewise.
 */
#include "SDlgToastOwn.h"

#include <gtest/gtest.h>

#include <memory>

#include "CDlgModalStack.h"
#include "ProgramUiFixture.h"
#include "SDlgBaseWnd.h"
#include "SImageWnd.h"
#include "SSkinObjBase.h"
#include "ScopedScreen.h"
#include "TestWindow.h"

using SOUI::CRect;
using SOUI::SDlgToastOwn;
using SOUI::SStringW;

namespace {

class SDlgToastOwnTest : public uikit_testing::ProgramUiFixture {
protected:
    void SetUp() override {
        ProgramUiFixture::SetUp();
        // As start-up makes it: no owner, empty rectangle, initialised, hidden.
        ASSERT_NE(Toast().Create(), nullptr);
        Toast().SendMessage(WM_INITDIALOG);
        Toast().ShowWindow(SW_HIDE);
    }
    void TearDown() override {
        // Destroyed before the base class takes down the environment the toast's window was made
        // in.
        SDlgToastOwn::DestroyInstance();
        CDlgModalStack::ResetForTesting();
        ProgramUiFixture::TearDown();
    }

    // Asks for the instance on each call instead of keeping a reference, which would dangle once
    // TearDown has destroyed the toast.
    static SDlgToastOwn& Toast() { return SDlgToastOwn::Instance(); }
    static bool Visible() { return Toast().IsWindowVisible() != FALSE; }
    static SOUI::SWindow* LineBox() { return Toast().FindChildByName(L"toast_wnd_tip"); }
    static SOUI::SImageWnd* Icon() { return Toast().FindChildByName2<SOUI::SImageWnd>(L"toast_img_tip"); }
    static SOUI::CPoint Centre(HWND hwnd) { return CRect(WindowRect(hwnd)).CenterPoint(); }
};

}  // namespace

TEST_F(SDlgToastOwnTest, OneToastPerProcessUntilItIsDestroyed) {
    SDlgToastOwn* first = &SDlgToastOwn::Instance();
    EXPECT_EQ(&SDlgToastOwn::Instance(), first);
    EXPECT_EQ(SDlgToastOwn::GetInstanceIfAny(), first);
    EXPECT_TRUE(first->IsInitialised());
    EXPECT_FALSE(Visible());
    EXPECT_EQ(LineBox()->GetChildrenCount(), 0);
}

// The second Show must replace the line, not add one, and start a full period. After 300 + 990 ms
// the first period is long over, yet the toast is still visible; it hides 10 ms later, 1000 ms
// after the second Show.
TEST_F(SDlgToastOwnTest, TwoShows300MsApartLeaveOneToastWithTheSecondTextForAFullPeriod) {
    const HWND hwnd = Toast().GetHwnd();
    Toast().Show(L"first", L"");
    m_clock->Advance(300);
    EXPECT_EQ(&Toast().Show(L"second", L""), &Toast());
    EXPECT_EQ(Toast().GetHwnd(), hwnd);
    ASSERT_EQ(LineBox()->GetChildrenCount(), 1);
    EXPECT_EQ(LineBox()->GetChild(1)->GetWindowText(), L"second");
    ASSERT_EQ(Toast().GetLineWindows().size(), 1u);
    // The same window seen two ways: the vector counts from 0, the children from 1.
    EXPECT_EQ(Toast().GetLineWindows()[0], LineBox()->GetChild(1));
    m_clock->Advance(990);
    EXPECT_TRUE(Visible());
    m_clock->Advance(10);
    EXPECT_FALSE(Visible());
}

TEST_F(SDlgToastOwnTest, AnEmptyTextShowsThePanelWithoutLines) {
    // A filled toast comes first, so that the empty one has to remove the line and shrink instead
    // of merely starting out small.
    Toast().Show(L"a notice", L"");
    const CRect withText = WindowRect(Toast().GetHwnd());
    Toast().Show(L"", L"");
    EXPECT_TRUE(Visible());
    EXPECT_TRUE(Toast().GetLines().empty());
    EXPECT_TRUE(Toast().GetLineWindows().empty());
    EXPECT_EQ(LineBox()->GetChildrenCount(), 0);
    const CRect empty = WindowRect(Toast().GetHwnd());
    // The root's 7-pixel padding around the panel, whose box keeps 16 and 8 pixels around nothing.
    EXPECT_EQ(empty.Width(), 7 + 16 + 16 + 7);
    EXPECT_EQ(empty.Height(), 7 + 8 + 8 + 7);
    EXPECT_GT(withText.Width(), empty.Width());
}

TEST_F(SDlgToastOwnTest, TheLineIsWhiteTextOnTheDarkPanelAndTheToastFitsIt) {
    Toast().Show(L"saved", L"");
    ASSERT_EQ(Toast().GetLineWindows().size(), 1u);
    const SOUI::SWindow* line = Toast().GetLineWindows()[0];
    COLORREF color = 0;
    ASSERT_TRUE(line->GetColorAttr(L"colortext", &color));
    EXPECT_EQ(color, SOUI::RGBA(0xFF, 0xFF, 0xFF, 0xFF));
    // Measured by the line itself, so the expected size follows the font it really uses. The frame
    // around the text adds 46 px in width and 30 px in height.
    const SOUI::CSize text = line->MeasureText(L"saved");
    const CRect rc = WindowRect(Toast().GetHwnd());
    EXPECT_EQ(rc.Width(), 7 + 16 + text.cx + 16 + 7);
    EXPECT_EQ(rc.Height(), 7 + 8 + text.cy + 8 + 7);
    // The first child of the root is the panel that carries the dark background.
    EXPECT_EQ(Toast().GetRoot()->GetChild(1)->GetBkgndSkinName(), L"bkg_toast_corners");
}

// One toast goes through all rows. The empty and the unknown skin follow a valid one, so a skin
// left over from the last Show would be noticed, and the last row proves that a hidden icon comes
// back.
TEST_F(SDlgToastOwnTest, TheIconShowsTheGivenSkinAndNothingForAnEmptyOrUnknownOne) {
    const struct {
        const wchar_t* skin;
        bool shown;
    } kCases[] = {{L"gs_star1", true}, {L"", false}, {L"no_such_skin", false}, {L"gs_star2", true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.skin)));
        Toast().Show(L"text", c.skin);
        // Even without a skin the icon window stays in the tree; it is only hidden.
        ASSERT_NE(Icon(), nullptr);
        EXPECT_EQ(Icon()->GetSkin() != nullptr, c.shown);
        // No icon, no slot: hidden, so the row's gap does not push the text aside.
        EXPECT_EQ(Icon()->IsVisible() != FALSE, c.shown);
        if (c.shown) { EXPECT_EQ(Icon()->GetWindowRect().Width(), Icon()->GetSkin()->GetSkinSize().cx); }
    }
}

TEST_F(SDlgToastOwnTest, TheIconKeepsTheLayoutsGapBeforeTheFirstCharacter) {
    Toast().Show(L"saved", L"");
    const int widthWithoutIcon = WindowRect(Toast().GetHwnd()).Width();
    Toast().Show(L"saved", L"gs_star1");
    ASSERT_EQ(Toast().GetLineWindows().size(), 1u);
    const CRect icon = Icon()->GetWindowRect();
    const CRect line = Toast().GetLineWindows()[0]->GetWindowRect();
    const int iconWidth = Icon()->GetSkin()->GetSkinSize().cx;
    EXPECT_EQ(icon.Width(), iconWidth);
    EXPECT_EQ(line.left - icon.right, 8);
    // The icon costs its own width and one gap of 8 px, nothing else. Without an icon the gap is
    // gone as well, which is why the first width serves as the base.
    EXPECT_EQ(WindowRect(Toast().GetHwnd()).Width(), widthWithoutIcon + iconWidth + 8);
    // Both centred on the row's middle.
    EXPECT_NEAR(icon.CenterPoint().y, line.CenterPoint().y, 1);
}

TEST_F(SDlgToastOwnTest, TheToastIsCentredOnTheTopOwnerOrInTheMiddleOfItsWorkArea) {
    using testing_support::ScopedScreen;
    // Made before the owner, so the two monitors are in place when the window is put on the second
    // one and until after it is gone.
    const ScopedScreen screen{ScopedScreen::SideBySide()};
    testing_support::TestWindow owner;
    SetWindowPos(owner.Handle(), nullptr, 2000, 100, 600, 400, SWP_NOZORDER);  // on the other monitor
    Toast().SetTopOwnerSource([&] { return owner.Handle(); });
    const SOUI::CPoint workMiddle = CRect(testing_support::kPrimaryWork).CenterPoint();
    // The owner spans 2000 to 2600 and 100 to 500, so its centre is (2300, 300). Minimised or
    // hidden it doesn't count, and the toast falls back to the middle of the work area of the
    // monitor it is on itself.
    const struct {
        const char* what;
        int show;  // of the owner
        SOUI::CPoint centre;
    } kCases[] = {
        {"owner shown", SW_SHOWNORMAL, {2300, 300}},
        {"owner minimised", SW_MINIMIZE, workMiddle},
        {"owner hidden", SW_HIDE, workMiddle},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The first row moves the toast to the other monitor. Without this step the fallback rows
        // would start from there and be centred on the wrong work area.
        Toast().SetWindowPos(nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);  // the toast is on the primary
        ShowWindow(owner.Handle(), c.show);
        Toast().Show(L"centred", L"");
        const SOUI::CPoint centre = Centre(Toast().GetHwnd());
        EXPECT_LE(std::abs(centre.x - c.centre.x), 1);
        EXPECT_LE(std::abs(centre.y - c.centre.y), 1);
    }
    // The desktop window is a valid handle but counts as no owner, so the middle of the work area
    // is expected again. The new source also replaces the one that refers to the local owner
    // window.
    Toast().SetTopOwnerSource([] { return GetDesktopWindow(); });
    Toast().Show(L"desktop", L"");
    EXPECT_LE(std::abs(Centre(Toast().GetHwnd()).x - workMiddle.x), 1);
    EXPECT_LE(std::abs(Centre(Toast().GetHwnd()).y - workMiddle.y), 1);
}

TEST_F(SDlgToastOwnTest, ByDefaultTheToastCentresOnTheModalStacksTopOwner) {
    // Starts from an empty stack, so the window registered below is sure to be the top owner. No
    // source is set here, which leaves the toast with its default one.
    CDlgModalStack::ResetForTesting();
    testing_support::TestWindow main;
    SetWindowPos(main.Handle(), nullptr, 300, 200, 800, 500, SWP_NOZORDER);
    ShowWindow(main.Handle(), SW_SHOWNORMAL);
    CDlgModalStack::Instance().RegisterWindow(main.Handle());
    ASSERT_EQ(CDlgModalStack::Instance().GetTopOwner(), main.Handle());
    Toast().Show(L"over the main window", L"");
    const SOUI::CPoint centre = Centre(Toast().GetHwnd());
    // The centre of the main window: 300 + 800 / 2 = 700 across and 200 + 500 / 2 = 450 down.
    EXPECT_LE(std::abs(centre.x - 700), 1);
    EXPECT_LE(std::abs(centre.y - 450), 1);
}

TEST_F(SDlgToastOwnTest, ShowingNeverActivatesTheToastNorTakesTheFocusFromTheWindowBeingTypedIn) {
    m_kit.AddXml("layout", "editor", R"(<SOUI size="300,200"><root><window name="field" focusable="1" pos="10,10,200,40"/></root></SOUI>)");
    SOUI::SDlgBaseWnd editor(L"LAYOUT:editor");
    ASSERT_NE(editor.Create(nullptr, WS_POPUP, 0, 50, 50, 0, 0), nullptr);
    editor.ShowWindow(SW_SHOWNORMAL);
    SetForegroundWindow(editor.GetHwnd());
    SOUI::SWindow* field = editor.FindChildByName(L"field");
    field->SetFocus();
    // A precondition: if the field didn't have the focus now, the check after the toast would
    // prove nothing.
    ASSERT_TRUE(field->IsFocused());

    Toast().Show(L"done", L"");
    // Half the period, so the toast's timer has ticked many times as well; neither Show nor a tick
    // may take the focus.
    m_clock->Advance(500);
    EXPECT_TRUE(Visible());
    EXPECT_EQ(GetForegroundWindow(), editor.GetHwnd());
    EXPECT_TRUE(field->IsFocused());
    // Zero means that no window inside the toast has the focus either.
    EXPECT_EQ(Toast().GetFocus(), 0u);
    EXPECT_NE(Toast().GetExStyle() & WS_EX_TOPMOST, 0u);
}
