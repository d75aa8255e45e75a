/*
 * Checks the bubble tooltip that a page binds to its controls through the tooltip manager: when it
 * comes and goes, where it stands, how it looks, and that the default tooltip stays away from a
 * bound control. A test makes a bubble, binds it, rests the pointer on the control and advances
 * the clock by hand before it looks. The bubble belongs to its window, so the fixture keeps window
 * handles and destroys what is left before the base fixture is torn down.
 */
#include "STooltip.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "SBitmap.h"
#include "TooltipHost.h"

using SOUI::CRect;
using SOUI::STooltip;
using uikit_testing::kRectA;
using uikit_testing::kRectB;

namespace {

// Pixel values as GetPixel returns them, with the alpha in the top byte, so both colours are fully
// opaque.
constexpr uint32_t kBubbleFill = 0xFF1C1C22;
constexpr uint32_t kBubbleEdge = 0xFF49494E;

class STooltipTest : public uikit_testing::TooltipHostTest {
protected:
    void TearDown() override {
        for (HWND hwnd : m_bubbles) {
            // Handles are kept instead of pointers because a bubble may already be gone together
            // with its window, and a handle can still be asked.
            if (IsWindow(hwnd)) DestroyWindow(hwnd);  // each deletes its object
        }
        TooltipHostTest::TearDown();
    }

    // A bubble as a page makes it: its window owns it once made.
    STooltip* MakeBubble() {
        auto tip = std::make_unique<STooltip>();
        // When no window could be made, nothing else owns the object, and the unique_ptr deletes
        // it on the way out.
        if (!tip->CreateTipWindow()) return nullptr;
        m_bubbles.push_back(tip->GetHwnd());
        // From here on the window deletes the object, so the caller gets a plain pointer that it
        // must not delete.
        return tip.release();
    }
    // The bubble's centre and bottom edge, screen.
    static int CentreX(const CRect& rc) { return (rc.left + rc.right) / 2; }

    std::vector<HWND> m_bubbles;
};

}  // namespace

TEST_F(STooltipTest, ABoundControlShowsTheBubbleOnTheNextTickCentred2PixelsAboveItAndHidesIt5000MsLater) {
    STooltip* bubble = MakeBubble();
    ASSERT_NE(bubble, nullptr);
    m_manager->SetToolTip(Control(L"b"), bubble);

    RestOn(kRectB);
    EXPECT_FALSE(Visible(*bubble));
    // The bubble needs one tick of 10 ms, where the default tooltip waits 300.
    m_clock->Advance(10);
    ASSERT_TRUE(Visible(*bubble));
    const CRect rc = WindowRect(bubble->GetHwnd());
    // The rectangles of the controls are in client coordinates, and the 100 is the host's place on
    // the screen.
    EXPECT_EQ(rc.bottom, 100 + kRectB.top - 2);
    EXPECT_EQ(CentreX(rc), 100 + (kRectB.left + kRectB.right) / 2);
    EXPECT_EQ(ShownText(*bubble), L"tip b");
    EXPECT_EQ(bubble->GetHostWindow(), Host());
    EXPECT_FALSE(Visible(*m_cmn));

    m_clock->Advance(4999);  // shown at 10 ms, hidden at 5010
    EXPECT_TRUE(Visible(*bubble));
    m_clock->Advance(1);
    EXPECT_FALSE(Visible(*bubble));
    EXPECT_FALSE(Visible(*m_cmn));  // the default one never showed for this control
}

TEST_F(STooltipTest, ABackslashNInTheTipStartsANewLine) {
    STooltip* bubble = MakeBubble();
    ASSERT_NE(bubble, nullptr);
    m_manager->SetToolTip(Control(L"b"), bubble);
    const SOUI::SWindow* txt = bubble->FindChildByName(L"txt_tip");
    ASSERT_NE(txt, nullptr);
    const int lineHeight = txt->MeasureText(L"a").cy;

    // In these literals a double backslash is one character, so the tip holds a backslash followed
    // by an n. The last case shows that a backslash before another letter is kept as it is.
    const struct {
        const wchar_t* tip;
        const wchar_t* shown;
        int lines;
    } kCases[] = {{L"ab", L"ab", 1}, {L"a\\nb", L"a\nb", 2}, {L"a\\n\\nb", L"a\n\nb", 3}, {L"a\\b", L"a\\b", 1}};
    // The first case has to be a tip of one line, because it sets the height that the others are
    // measured against. The tip with three lines must then be exactly two line heights taller.
    int oneLineHeight = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.tip)));
        Mouse(Host(), WM_MOUSEMOVE, 50, 115);
        Control(L"b")->SetToolTipText(c.tip);
        RestOn(kRectB);
        m_clock->Advance(10);
        ASSERT_TRUE(Visible(*bubble));
        EXPECT_EQ(ShownText(*bubble), c.shown);
        const int height = WindowRect(bubble->GetHwnd()).Height();
        if (c.lines == 1) oneLineHeight = height;
        EXPECT_EQ(height, oneLineHeight + (c.lines - 1) * lineHeight);
    }
}

TEST_F(STooltipTest, TheBubbleIsDarkWithAnEdgeAndAPointerInTheMiddleOfItsBottom) {
    STooltip* bubble = MakeBubble();
    ASSERT_NE(bubble, nullptr);
    m_manager->SetToolTip(Control(L"b"), bubble);
    RestOn(kRectB);
    m_clock->Advance(10);
    const CRect rc = WindowRect(bubble->GetHwnd());
    cairo_surface_t* pixels = bubble->RenderBackBuffer();
    ASSERT_NE(pixels, nullptr);
    const int midX = rc.Width() / 2;
    const int panelBottom = rc.Height() - 9;  // the pointer reaches 9 pixels below the panel
    // Halfway down the panel the corners play no part: the outermost pixel is the edge, and three
    // pixels further in is the fill.
    EXPECT_EQ(SOUI::SBitmap::GetPixel(pixels, 0, panelBottom / 2), kBubbleEdge);
    EXPECT_EQ(SOUI::SBitmap::GetPixel(pixels, 3, panelBottom / 2), kBubbleFill);
    EXPECT_EQ(SOUI::SBitmap::GetPixel(pixels, 0, 0), 0u);  // round corner: see-through
    EXPECT_EQ(SOUI::SBitmap::GetPixel(pixels, midX, rc.Height() - 3), kBubbleFill);
    EXPECT_EQ(SOUI::SBitmap::GetPixel(pixels, 2, rc.Height() - 3), 0u);  // beside the pointer
    EXPECT_LE(rc.Width(), 400 + 20);
}

TEST_F(STooltipTest, AButtonPressHidesEveryTooltipOfTheWindowADoubleClickDoesNot) {
    STooltip* bubble = MakeBubble();
    ASSERT_NE(bubble, nullptr);
    m_manager->SetToolTip(Control(L"b"), bubble);
    const struct {
        UINT msg;
        bool hides;
    } kCases[] = {{WM_LBUTTONDOWN, true},   {WM_LBUTTONUP, true},      {WM_RBUTTONDOWN, true},
                  {WM_RBUTTONUP, true},     {WM_MBUTTONDOWN, true},    {WM_MBUTTONUP, true},
                  {WM_LBUTTONDBLCLK, false}, {WM_RBUTTONDBLCLK, false}, {WM_MOUSEWHEEL, false}};
    for (const auto& c : kCases) {
        // The first control shows the default tooltip and the second one the bubble, so each
        // message is tried against both kinds.
        for (const RECT& tool : {kRectA, kRectB}) {
            SCOPED_TRACE(testing::Message() << "message " << c.msg << " over the control at x " << tool.left);
            // Going over the control without a tip first gives every round a fresh rest, whatever
            // the last message did.
            Mouse(Host(), WM_MOUSEMOVE, 50, 115);
            RestOn(tool);
            // Long enough for either kind: the default tooltip appears at 300 ms, and the bubble,
            // shown at 10, stays until 5010.
            m_clock->Advance(300);
            ASSERT_TRUE(Visible(*m_cmn) || Visible(*bubble));
            const int x = (tool.left + tool.right) / 2 + 1;
            const int y = (tool.top + tool.bottom) / 2;
            Mouse(Host(), c.msg, x, y);
            // Both windows are looked at, so a press has to leave neither of them visible.
            EXPECT_EQ(!Visible(*m_cmn) && !Visible(*bubble), c.hides);
            Mouse(Host(), WM_LBUTTONUP, x, y);  // a left press took the capture: give it back
        }
    }
}

TEST_F(STooltipTest, TwoControlsBoundToOneBubbleShareItAndItMovesToTheOneUnderThePointer) {
    STooltip* bubble = MakeBubble();
    ASSERT_NE(bubble, nullptr);
    m_manager->SetToolTip(Control(L"a"), bubble);
    m_manager->SetToolTip(Control(L"b"), bubble);

    RestOn(kRectA);
    m_clock->Advance(10);
    ASSERT_TRUE(Visible(*bubble));
    EXPECT_EQ(CentreX(WindowRect(bubble->GetHwnd())), 100 + (kRectA.left + kRectA.right) / 2);
    EXPECT_EQ(ShownText(*bubble), L"tip a");

    RestOn(kRectB);  // the first move leaves a: the bubble hides and takes b
    m_clock->Advance(10);
    ASSERT_TRUE(Visible(*bubble));
    EXPECT_EQ(CentreX(WindowRect(bubble->GetHwnd())), 100 + (kRectB.left + kRectB.right) / 2);
    EXPECT_EQ(ShownText(*bubble), L"tip b");
    // The default tooltip would have appeared by now if the second control still used it.
    m_clock->Advance(300);
    EXPECT_FALSE(Visible(*m_cmn));
}
