/*
 * Checks when an edit2 box starts and stops editing, and what lives exactly as long as that state:
 * the check state, the message filter in the application's loop and the registered accelerator.
 * The fixture creates a host window, finds the box in it and records each state event in a list
 * that the tests compare with the expected sequence. Input is delivered as window messages, so no
 * real pointer or keyboard is needed. Colours are read from pixels of the host's back buffer.
 */
#include "SCtrlEditEx.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "../platform/PaintTestPixels.h"
#include "IAcceleratorTarget.h"
#include "ProgramUiFixture.h"
#include "SEvtEditStateChanged.h"
#include "SHostWnd.h"

using SOUI::CPoint;
using SOUI::CRect;
using SOUI::EventArgs;
using SOUI::FunctorSlot;
using SOUI::SAccelerator;
using SOUI::SCtrlEditEx;
using SOUI::SEvtEditStateChanged;
using SOUI::SHostWnd;
using uikit_testing::IsFilterOf;

namespace {

// A box, a button beside it and empty space below; 12 px glyph boxes in the box stand from
// y = 18 to 30, the first at x = 10.
const char kCtrlEditExLayout[] =
    "<SOUI width='300' height='200'><root colorBkgnd='#FFFFFF'>"
    "<edit2 name='box' pos='10,10' size='100,30' font='size:12' cueText='宽度' cueColor='#FF0000FF' "
    "colorText='#0000FFFF' colorTextDisable='#00FF00FF'/>"
    "<button name='other' pos='150,10' size='60,30'/>"
    "</root></SOUI>";
const char kOtherLayout[] = "<SOUI width='300' height='200'><root colorBkgnd='#FFFFFF'/></SOUI>";
// Lies in the first glyph box (x 10 to 22, y 18 to 30), so the same pixel shows the hint's colour
// while the box is empty and the text's colour once it has text.
const CPoint kInFirstGlyph(12, 20);

// Plays another owner of a key: it claims each press it gets, and its count tells whether the key
// reached it or was consumed by the box.
struct RecordingTarget : SOUI::IAcceleratorTarget {
    bool OnAcceleratorPressed(const SAccelerator&) override {
        ++pressed;
        return true;
    }
    int pressed = 0;
};

class SCtrlEditExTest : public uikit_testing::ProgramUiFixture {
protected:
    void SetUp() override {
        ProgramUiFixture::SetUp();
        m_kit.AddXml("layout", "box", kCtrlEditExLayout);
        m_kit.AddXml("layout", "other", kOtherLayout);
        ASSERT_NE(host.Create(), nullptr);
        box = host.FindChildByName2<SCtrlEditEx>(L"box");
        ASSERT_NE(box, nullptr);
        box->GetEventSet()->subscribeEvent(SEvtEditStateChanged::EventID, FunctorSlot([this](EventArgs* e) {
                                               states.push_back(static_cast<SEvtEditStateChanged*>(e)->bEditing);
                                               return true;
                                           }));
    }
    void TearDown() override {
        // The window may be missing if SetUp stopped early; it has to go before the base fixture
        // takes down what it runs on.
        if (host.IsWindow()) host.DestroyWindow();
        ProgramUiFixture::TearDown();
    }
    void Click(HWND hwnd, const CPoint& pt) {
        Mouse(hwnd, WM_LBUTTONDOWN, pt.x, pt.y, MK_LBUTTON);
        Mouse(hwnd, WM_LBUTTONUP, pt.x, pt.y);
    }
    // Posts the keys instead of sending them, so they travel through the message loop where
    // accelerators are matched. Control goes down before E and comes up after it, so the modifier
    // is held for the whole stroke.
    void CtrlE() {
        for (const auto& [msg, vk] : {std::pair{WM_KEYDOWN, VK_CONTROL}, std::pair{WM_KEYDOWN, UINT('E')},
                                      std::pair{WM_KEYUP, UINT('E')}, std::pair{WM_KEYUP, VK_CONTROL}}) {
            PostMessageW(host, msg, vk, 1);
        }
        win32::PumpPending();
    }
    CPoint InBox() const { return box->GetWindowRect().CenterPoint(); }
    bool Checked() const { return (box->GetState() & SOUI::WndState_Check) != 0; }
    bool Filtering() { return IsFilterOf(m_kit.App().GetMsgLoop(), box); }
    // Fetches the back buffer anew for each read, so a change made just before shows in the
    // result.
    uint32_t Px(const CPoint& pt) { return SOUI::SBitmap::GetPixel(host.RenderBackBuffer(), pt.x, pt.y); }

    SHostWnd host{L"LAYOUT:box"};
    SCtrlEditEx* box = nullptr;
    std::vector<bool> states;
};

using States = std::vector<bool>;

}  // namespace

TEST_F(SCtrlEditExTest, TheClassTestFollowsTheEditChain) {
    for (const wchar_t* name : {L"edit2", L"edit", L"richedit", L"div", L"window"}) EXPECT_TRUE(box->IsClass(name));
    EXPECT_FALSE(box->IsClass(L"EDIT2"));
    EXPECT_STREQ(SCtrlEditEx::GetClassName(), L"edit2");
    // The event is the box's own, by id and by name.
    int byName = 0;
    // The handler counts and answers in one expression: ++byName > 0 is true from the first call
    // on, so it returns true each time.
    EXPECT_TRUE(box->SubscribeEvent(L"on_richedit_edit_end", FunctorSlot([&](EventArgs*) { return ++byName > 0; })));
    EXPECT_EQ(SEvtEditStateChanged::EventID, 10000011);
    Click(host, InBox());
    EXPECT_EQ(byName, 1);
    EXPECT_EQ(states, States{true});
}

TEST_F(SCtrlEditExTest, EditingStartsWithTheFocusAndEndsWhereverTheUserGoes) {
    const CPoint onButton = host.FindChildByName(L"other")->GetWindowRect().CenterPoint();
    const struct {
        const char* what;
        CPoint press;
    } kLeaves[] = {{"another control", onButton}, {"empty space", CPoint(100, 150)}};
    // Both rounds use the same box; the first must have ended editing, or the second click into
    // the box would raise no new start event.
    for (const auto& c : kLeaves) {
        SCOPED_TRACE(c.what);
        states.clear();
        Click(host, InBox());
        EXPECT_TRUE(box->IsEditing());
        EXPECT_TRUE(Checked());
        EXPECT_TRUE(Filtering());
        // A second start event here would make the list {true, true}.
        Click(host, InBox());  // pressing inside again changes nothing
        EXPECT_EQ(states, States{true});

        Click(host, c.press);
        EXPECT_FALSE(box->IsEditing());
        EXPECT_FALSE(box->IsFocused());
        EXPECT_FALSE(Checked());
        EXPECT_FALSE(Filtering());
        EXPECT_EQ(states, (States{true, false}));
    }
    // Tab moves the focus on too.
    states.clear();
    Click(host, InBox());
    PostMessageW(host, WM_KEYDOWN, VK_TAB, 1);
    win32::PumpPending();
    EXPECT_EQ(states, (States{true, false}));
}

TEST_F(SCtrlEditExTest, APressInAnotherWindowOfTheLoopEndsEditingEvenOverTheBox) {
    // Both windows belong to this thread and share its loop, so the box's filter gets to see
    // presses meant for the other one.
    SHostWnd other{L"LAYOUT:other"};
    ASSERT_NE(other.Create(), nullptr);
    Click(host, InBox());
    ASSERT_TRUE(box->IsEditing());
    // The other window's client point equals the box's own: still another window.
    Click(other, InBox());
    EXPECT_FALSE(box->IsEditing());
    EXPECT_EQ(states, (States{true, false}));
    other.DestroyWindow();
}

TEST_F(SCtrlEditExTest, TheAccelKeyCountsOnlyWhileEditingAndEndsIt) {
    RecordingTarget before;
    SAccelerator ctrlE;
    ASSERT_TRUE(SAccelerator::Parse(L"ctrl+e", &ctrlE));
    // Registered ahead of the box's own key, so the counts below show that the box wins while it
    // is editing although it came later.
    host.RegisterAccelerator(ctrlE, &before);
    ASSERT_EQ(box->SetAttribute(L"accel", L"ctrl+e"), S_OK);
    EXPECT_EQ(box->GetAccel(), ctrlE);
    CtrlE();  // only stored: the key is someone else's
    EXPECT_EQ(before.pressed, 1);

    Click(host, InBox());
    CtrlE();
    EXPECT_EQ(before.pressed, 1);  // consumed by the box
    EXPECT_FALSE(box->IsEditing());
    EXPECT_EQ(states, (States{true, false}));
    CtrlE();  // unregistered with the end of editing
    EXPECT_EQ(before.pressed, 2);

    // A new key while editing replaces the old one at once.
    Click(host, InBox());
    ASSERT_EQ(box->SetAttribute(L"accel", L"f2"), S_OK);
    // The old key no longer belongs to the box: it reaches the earlier target, count 3, and
    // editing goes on.
    CtrlE();
    EXPECT_EQ(before.pressed, 3);
    EXPECT_TRUE(box->IsEditing());
    // Function key codes are consecutive, so VK_F1 + 1 is F2, the key just set.
    PostMessageW(host, WM_KEYDOWN, VK_F1 + 1, 1);
    win32::PumpPending();
    EXPECT_FALSE(box->IsEditing());
    // A text that names no key is refused and the stored key stays F2.
    EXPECT_EQ(box->SetAttribute(L"accel", L"no such key"), E_FAIL);
    EXPECT_EQ(box->GetAccel(), SAccelerator(VK_F1 + 1, 0));
    // The target is a local while the host is a member of the fixture, so the host must drop the
    // pointer before the test returns.
    host.UnregisterAccelerator(ctrlE, &before);
}

TEST_F(SCtrlEditExTest, ABoxDestroyedWhileEditingLeavesNeitherFilterNorKeyBehind) {
    RecordingTarget before;
    SAccelerator f2(VK_F1 + 1, 0);
    host.RegisterAccelerator(f2, &before);
    box->SetAttribute(L"accel", L"f2");
    Click(host, InBox());
    ASSERT_TRUE(Filtering());
    // The conversion to the filter base is made while the box still exists; afterwards the pointer
    // only serves to look it up in the loop.
    auto* filter = static_cast<SOUI::IMessageFilter*>(box);
    box->GetParent()->DestroyChild(box);
    EXPECT_FALSE(IsFilterOf(m_kit.App().GetMsgLoop(), filter));
    PostMessageW(host, WM_KEYDOWN, VK_F1 + 1, 1);
    win32::PumpPending();
    // The earlier target gets the key, so the registration made by the box went away with it.
    EXPECT_EQ(before.pressed, 1);
    host.UnregisterAccelerator(f2, &before);
}

TEST_F(SCtrlEditExTest, ADisabledBoxFadesItsHintAndTakesItsDisabledTextColour) {
    EXPECT_EQ(Px(kInFirstGlyph), paint_test::ToPixel(SOUI::RGBA(0xFF, 0, 0, 0xFF)));
    box->EnableWindow(FALSE, TRUE);
    // 70 % of the hint's alpha (178 of 255) over white.
    const uint32_t faded = Px(kInFirstGlyph);
    EXPECT_EQ(faded >> 16 & 0xFF, 0xFFu);
    EXPECT_NEAR(static_cast<int>(faded >> 8 & 0xFF), 255 - 178, 1);
    EXPECT_NEAR(static_cast<int>(faded & 0xFF), 255 - 178, 1);
    EXPECT_EQ(box->GetCueColor(), SOUI::RGBA(0xFF, 0, 0, 0xFF));  // the attribute stays as set

    // With text present the hint is no longer drawn, so the pixel turns to colorTextDisable, and
    // to colorText once the box is enabled again.
    box->SetWindowText(L"640");
    EXPECT_EQ(Px(kInFirstGlyph), paint_test::ToPixel(SOUI::RGBA(0, 0xFF, 0, 0xFF)));
    box->EnableWindow(TRUE, TRUE);
    EXPECT_EQ(Px(kInFirstGlyph), paint_test::ToPixel(SOUI::RGBA(0, 0, 0xFF, 0xFF)));
    EXPECT_EQ(box->SetAttribute(L"cueColor", L""), E_FAIL);
    EXPECT_EQ(box->GetCueColor(), SOUI::RGBA(0xFF, 0, 0, 0xFF));
}
