/*
 * Checks the default tooltip window by moving the pointer over a host window and advancing a clock
 * by hand. A test first lets the pointer rest on a control, then advances the clock past the
 * delay, and then reads the tooltip's visibility, rectangle, text or pixels. The clock stands
 * still between these steps, so the delays can be checked to the millisecond.
 */
#include "STooltipCmn.h"

#include <gtest/gtest.h>

#include "SBitmap.h"
#include "ScopedScreen.h"
#include "TooltipHost.h"

using SOUI::CRect;
using uikit_testing::kRectA;

namespace {

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class STooltipCmnTest : public uikit_testing::TooltipHostTest {};

}  // namespace

TEST_F(STooltipCmnTest, RestingOnAControlShowsItsTipAfter300MsBelowThePointerAndHidesIt5000MsLater) {
    RestAt(Host(), 20, 20);  // comes to rest at client (21, 20), screen (121, 120)
    // One millisecond short of the delay and then the last one, which pins the limit at exactly
    // 300. The hiding below is checked the same way with 4999 + 1.
    m_clock->Advance(299);
    EXPECT_FALSE(Visible(*m_cmn));
    m_clock->Advance(1);
    ASSERT_TRUE(Visible(*m_cmn));
    const CRect rc = WindowRect(m_cmn->GetHwnd());
    EXPECT_EQ(rc.left, 121);
    EXPECT_EQ(rc.top, 120 + 24);
    EXPECT_EQ(ShownText(*m_cmn), L"tip a");
    EXPECT_NE(m_cmn->GetExStyle() & WS_EX_TOPMOST, 0u);

    m_clock->Advance(4999);
    EXPECT_TRUE(Visible(*m_cmn));
    m_clock->Advance(1);
    EXPECT_FALSE(Visible(*m_cmn));
}

TEST_F(STooltipCmnTest, LeavingTheControlOrAControlWithoutTipShowsNothing) {
    RestOn(kRectA);
    // The pointer leaves before any time has passed, so the pending tip has to be dropped. The
    // 1000 ms that follow would be more than enough to show it.
    Mouse(Host(), WM_MOUSEMOVE, 50, 115);  // onto "plain", which has no tip
    Mouse(Host(), WM_MOUSEMOVE, 51, 115);
    m_clock->Advance(1000);
    EXPECT_FALSE(Visible(*m_cmn));
    EXPECT_TRUE(m_cmn->GetTipText().IsEmpty());
}

TEST_F(STooltipCmnTest, TheBoxIsTheTextInAGreyFrameOnWhiteAtMost500PixelsWide) {
    RestOn(kRectA);
    m_clock->Advance(300);
    const CRect shortTip = WindowRect(m_cmn->GetHwnd());
    const SOUI::SWindow* txt = m_cmn->FindChildByName(L"txt_tip");
    ASSERT_NE(txt, nullptr);
    // One line of text with 5 pixels around it, inside the 1-pixel frame.
    EXPECT_EQ(shortTip.Width(), txt->MeasureText(L"tip a").cx + 12);
    EXPECT_EQ(shortTip.Height(), txt->MeasureText(L"tip a").cy + 12);
    cairo_surface_t* pixels = m_cmn->RenderBackBuffer();
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(SOUI::SBitmap::GetPixel(pixels, 0, 0), 0xFF999999u);
    EXPECT_EQ(SOUI::SBitmap::GetPixel(pixels, shortTip.Width() - 1, shortTip.Height() - 1), 0xFF999999u);
    // This point lies inside the frame but still in the space around the text, so no letter can
    // cover it.
    EXPECT_EQ(SOUI::SBitmap::GetPixel(pixels, 3, 3), 0xFFFFFFFFu);

    SOUI::SStringW longText;
    for (int i = 0; i < 60; ++i) longText += L"word ";
    // The pointer leaves first, so that the next rest starts a new tip with the new text.
    Mouse(Host(), WM_MOUSEMOVE, 50, 115);
    Control(L"a")->SetToolTipText(longText);
    RestOn(kRectA);
    m_clock->Advance(300);
    const CRect longTip = WindowRect(m_cmn->GetHwnd());
    // The limit of 500 plus a frame pixel on each side. The lower bound of 400 makes sure that the
    // text wraps near the limit and not much earlier.
    EXPECT_LE(longTip.Width(), 502);
    EXPECT_GT(longTip.Width(), 400);
    EXPECT_GE(longTip.Height(), 3 * txt->MeasureText(L"w").cy + 12);  // wrapped onto lines
}

TEST_F(STooltipCmnTest, NearTheRightOrBottomEdgeTheBoxIsPushedBackInsideItsMonitorButNotAtTheLeftOrTop) {
    using testing_support::ScopedScreen;
    const ScopedScreen screen{ScopedScreen::SideBySide()};
    constexpr RECT kPrimary = testing_support::kPrimaryRect;
    constexpr RECT kSide = testing_support::kSideRect;
    const struct {
        const char* what;
        POINT pointer;  // screen
        RECT monitor;
        bool pushedLeft;
        bool pushedUp;
    } kCases[] = {
        {"right edge", {3190, 500}, kSide, true, false},
        {"bottom edge", {800, 1070}, kPrimary, false, true},
        {"bottom right corner", {3195, 1015}, kSide, true, true},
        {"left edge, partly off screen", {-40, 500}, kPrimary, false, false},
        {"top edge, partly off screen", {800, -30}, kPrimary, false, false},
        {"mostly on the next monitor: inside that one", {1910, 500}, kSide, false, false},
        {"middle", {900, 400}, kPrimary, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Mouse(Host(), WM_MOUSEMOVE, 50, 115);  // off the control: the last tip goes
        // Puts the host where its client point (20, 20) meets the wanted screen point: for 3190,
        // 500 its corner goes to 3170, 480.
        m_host->SetWindowPos(nullptr, c.pointer.x - 20, c.pointer.y - 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        RestAt(Host(), 19, 20);  // rests at client (20, 20): the pointer's screen point
        m_clock->Advance(300);
        ASSERT_TRUE(Visible(*m_cmn));
        const CRect rc = WindowRect(m_cmn->GetHwnd());
        EXPECT_EQ(rc.left, c.pushedLeft ? c.monitor.right - rc.Width() : c.pointer.x);
        // Without a push the box keeps its place even when it is partly off screen: a pointer at y
        // = -30 gives a top of -6.
        EXPECT_EQ(rc.top, c.pushedUp ? c.monitor.bottom - rc.Height() : c.pointer.y + 24);
    }
}

TEST_F(STooltipCmnTest, ShowingNeverActivatesTheBox) {
    // The host has to be in front beforehand, or the comparison at the end would say nothing about
    // the tooltip.
    SetForegroundWindow(Host());
    RestOn(kRectA);
    m_clock->Advance(300);
    ASSERT_TRUE(Visible(*m_cmn));
    EXPECT_EQ(GetForegroundWindow(), Host());
}
