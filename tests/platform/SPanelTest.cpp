/*
 * Checks a scrolling panel by its geometry, its scroll positions, its reaction to mouse and wheel
 * input, and its pixels. The fixture builds a host window from a small XML layout whose panel is a
 * recording subclass, so input posted to the host travels through the real hit testing and ends up
 * as entries in a list of scroll codes and positions. Most tests first give the panel a known
 * range and clear that list, then send input and compare the list or the position. Expected
 * numbers follow from one setup: 10-pixel arrows, an 80-pixel rail and a 20-pixel thumb. Time
 * comes from a virtual clock, so repeats are counted without waiting.
 */
#include "SPanel.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "KitTestApp.h"
#include "MessagePump.h"
#include "PaintTestPixels.h"
#include "SHostWnd.h"

using namespace SOUI;
using paint_test::ToPixel;
using testing_support::KitTestApp;

namespace {

// A panel that records the scroll requests it gets.
class RecordingPanel : public SPanel {
    SOUI_CLASS_NAME(RecordingPanel, SPanel, L"recpanel")
public:
    std::vector<std::pair<UINT, int>> calls;  // code, position after it

protected:
    BOOL OnScroll(BOOL bVertical, UINT uCode, int nPos) override {
        // The base class scrolls first, so the position read afterwards is the resulting one,
        // already limited to the range, and not the requested nPos.
        const BOOL moved = SPanel::OnScroll(bVertical, uCode, nPos);
        calls.emplace_back(uCode, GetScrollPos(bVertical));
        return moved;
    }
};

// A 100 x 100 panel with 10-pixel bars; the child covers its client area.
const char kPanelLayout[] =
    "<SOUI width='200' height='200'><root colorBkgnd='#FFFFFF'>"
    "<recpanel name='p' pos='0,0' size='100,100' sbWidth='10' scrollSpeed='10'>"
    "<window name='child' pos='0,0' size='-2,-2' colorBkgnd='#FF0000'/>"
    "</recpanel>"
    "</root></SOUI>";

// The mask names range, page and position, so applying the result replaces all three; leaving out
// nPos puts the bar back at 0. nMax is inclusive: 0..99 holds 100 positions and just fits a page
// of 100.
SCROLLINFO Info(int nMin, int nMax, UINT nPage, int nPos = 0) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = nMin;
    si.nMax = nMax;
    si.nPage = nPage;
    si.nPos = nPos;
    return si;
}

using Calls = std::vector<std::pair<UINT, int>>;

class PanelTest : public ::testing::Test {
protected:
    PanelTest() {
        // The class has to be registered and the layout written before Create, which builds the
        // panel from the recpanel tag. A constructor cannot use the ASSERT macros, so a failed
        // Create is recorded with EXPECT and the body carries on.
        kit.app().RegisterWindowClass<RecordingPanel>();
        kit.WriteRes("layout", "panel.xml", kPanelLayout);
        EXPECT_NE(host.Create(), nullptr);
        panel = host.FindChildByName2<RecordingPanel>(L"p");
    }
    // Range 0..399 with a page of 100: a thumb of 20 on a rail of 80, 5 positions per pixel.
    void ShowVertical(int pos = 0) {
        panel->SetScrollInfo(Info(0, 399, 100, pos), TRUE);
        panel->UpdateChildrenPosition();
        // Drops anything recorded during the setup, so that a test sees just the calls its own
        // input causes.
        panel->calls.clear();
    }
    // The signed delta goes in the high word of wParam, with no key flags in the low word. The
    // message is posted, so the queue is pumped here for the effect to be visible on return.
    void Wheel(int delta, int x, int y) {
        PostMessageW(host, WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(x, y));
        win32::PumpPending();
    }
    // Asks the host for its rendered buffer at each read instead of keeping a surface, so a read
    // after input shows the new look.
    uint32_t Px(int x, int y) { return SBitmap::GetPixel(host.RenderBackBuffer(), x, y); }

    // Members are destroyed in reverse order: the host goes before the kit, and the clock outlives
    // both. The panel pointer is only looked up by name in the host's tree and must not be used
    // after the host is gone.
    testing_support::ScopedVirtualClock clock;
    KitTestApp kit;
    SHostWnd host{L"LAYOUT:panel"};
    RecordingPanel* panel = nullptr;
};

}  // namespace

TEST_F(PanelTest, ABarShowsOnlyWhenTheRangeExceedsThePageAndTakesItsRoom) {
    // A bar needs more positions than the page holds: 0..100 is 101 against 100, so it shows. With
    // a page of 0, the single position 5..5 still leaves nowhere to scroll, while 0..1 does. Each
    // bar shown takes 10 pixels off the client's right or bottom edge.
    const struct {
        const char* what;
        SCROLLINFO vert;
        SCROLLINFO horz;
        bool vShown;
        bool hShown;
        CRect client;
    } kCases[] = {
        {"nothing to scroll", Info(0, 99, 100), Info(0, 99, 100), false, false, CRect(0, 0, 100, 100)},
        {"one pixel more", Info(0, 100, 100), Info(0, 99, 100), true, false, CRect(0, 0, 90, 100)},
        {"empty range", Info(0, 0, 0), Info(5, 5, 0), false, false, CRect(0, 0, 100, 100)},
        {"no page", Info(0, 1, 0), Info(0, 99, 100), true, false, CRect(0, 0, 90, 100)},
        {"wide only", Info(0, 99, 100), Info(0, 299, 100), false, true, CRect(0, 0, 100, 90)},
        {"both", Info(0, 399, 100), Info(0, 299, 100), true, true, CRect(0, 0, 90, 90)},
        {"page beyond the range", Info(0, 49, 500), Info(0, 99, 100), false, false, CRect(0, 0, 100, 100)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // The panel is shared by all cases, so both directions are set each time; otherwise a bar
        // from the previous case would remain.
        panel->SetScrollInfo(c.vert, TRUE);
        panel->SetScrollInfo(c.horz, FALSE);
        EXPECT_EQ(panel->HasScrollBar(TRUE) != FALSE, c.vShown);
        EXPECT_EQ(panel->HasScrollBar(FALSE) != FALSE, c.hShown);
        EXPECT_EQ(panel->GetClientRect(), c.client);
        EXPECT_EQ(panel->GetClientRectWithScrollBars(), CRect(0, 0, 100, 100));
    }
    // Both bars: the vertical stops above the horizontal, which stops left of the corner.
    panel->SetScrollInfo(Info(0, 399, 100), TRUE);
    panel->SetScrollInfo(Info(0, 299, 100), FALSE);
    EXPECT_EQ(panel->GetScrollBarRect(TRUE), CRect(90, 0, 100, 90));
    EXPECT_EQ(panel->GetScrollBarRect(FALSE), CRect(0, 90, 90, 100));
    // The children are laid out in the client area that is left.
    panel->UpdateChildrenPosition();
    EXPECT_EQ(host.FindChildByName(L"child")->GetWindowRect(), CRect(0, 0, 90, 90));
    // Hiding works on its own, although both ranges still exceed their pages, and gives the client
    // its full size back.
    EXPECT_TRUE(panel->ShowScrollBar(SB_BOTH, FALSE));
    EXPECT_EQ(panel->GetClientRect(), CRect(0, 0, 100, 100));
    // 7 is none of the SB_ bar constants, so the call is refused.
    EXPECT_FALSE(panel->ShowScrollBar(7, TRUE));
}

// The bar takes its 10 pixels from the panel's outer edge first and the padding comes off what is
// left: 100 - 10 - 5 gives a right edge of 85. The bar itself ignores the padding and keeps the
// full height.
TEST_F(PanelTest, PaddingStaysBetweenTheClientAndTheBar) {
    ASSERT_EQ(panel->SetAttribute(L"padding", L"5"), S_OK);
    ShowVertical();
    EXPECT_EQ(panel->GetClientRect(), CRect(5, 5, 85, 95));
    EXPECT_EQ(panel->GetScrollBarRect(TRUE), CRect(90, 0, 100, 100));
}

TEST_F(PanelTest, PositionsStayWithinTheRangeLessThePage) {
    // The highest position is nMax - nPage + 1, here 399 - 100 + 1 = 300, so 1000 is cut to 300.
    // SetScrollInfo returns the new position, unlike SetScrollPos below.
    EXPECT_EQ(panel->SetScrollInfo(Info(0, 399, 100, 1000), TRUE), 300);
    EXPECT_EQ(panel->SetScrollPos(TRUE, -5), 300);  // returns the old position
    EXPECT_EQ(panel->GetScrollPos(TRUE), 0);
    panel->SetScrollPos(TRUE, 250);
    SCROLLINFO page;
    // Only the page is named in the mask, so range and position are taken from the bar's own
    // state. The limit falls to 399 - 200 + 1 = 200, which pulls 250 back to 200.
    page.fMask = SIF_PAGE;
    page.nPage = 200;
    EXPECT_EQ(panel->SetScrollInfo(page, TRUE), 200);  // a larger page pulls the position back
    int lo = -1, hi = -1;
    EXPECT_TRUE(panel->GetScrollRange(TRUE, &lo, &hi));
    EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(0, 399));
    const SCROLLINFO si = panel->GetScrollInfo(TRUE);
    EXPECT_EQ(si.nPage, 200u);
    EXPECT_EQ(si.nPos, 200);
}

TEST_F(PanelTest, PartsOfABarAreFoundUnderThePointer) {
    // Position 100 at 5 positions per pixel is 20 pixels; below the 10-pixel arrow the thumb
    // therefore starts at 30 and ends at 50.
    ShowVertical(100);  // thumb 20 px, 20 px down the 60 px it can travel
    EXPECT_EQ(panel->GetScrollBarPartRect(TRUE, SB_THUMBTRACK), CRect(90, 30, 100, 50));
    const struct {
        CPoint pt;
        int part;
    } kCases[] = {
        {{95, 0}, SB_LINEUP},     {{95, 9}, SB_LINEUP},      {{95, 10}, SB_PAGEUP},   {{95, 29}, SB_PAGEUP},
        {{90, 30}, SB_THUMBTRACK}, {{99, 49}, SB_THUMBTRACK}, {{95, 50}, SB_PAGEDOWN}, {{95, 89}, SB_PAGEDOWN},
        {{95, 90}, SB_LINEDOWN},  {{95, 99}, SB_LINEDOWN},   {{89, 40}, SPanel::kPartNone},
        {{100, 40}, SPanel::kPartNone},
    };
    // The cases sit on both sides of each border: the first pixel of a part belongs to it and its
    // end coordinate to the next, so 9 is the arrow and 10 the rail. The direction is checked only
    // on a hit.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.pt.x << "," << c.pt.y);
        BOOL vertical = FALSE;
        EXPECT_EQ(panel->HitScrollBar(c.pt, &vertical), c.part);
        if (c.part != SPanel::kPartNone) {
            EXPECT_TRUE(vertical);
        }
    }
    // A child laid over the bar does not take the bar's input.
    EXPECT_EQ(panel->SwndFromPoint(CPoint(95, 40)), panel->GetSwnd());
    EXPECT_EQ(panel->SwndFromPoint(CPoint(50, 40)), host.FindChildByName(L"child")->GetSwnd());
}

TEST_F(PanelTest, ArrowAndRailClicksScrollByALineAndAPage) {
    ShowVertical();
    KitTestApp::Click(host, 95, 95);
    // After the first click the position is 10 and the thumb covers 12..32, so y = 60 is rail
    // below it and pages by 100 to 110. The top arrow then takes 10 off.
    KitTestApp::Click(host, 95, 60);
    KitTestApp::Click(host, 95, 5);
    EXPECT_EQ(panel->calls, (Calls{{SB_LINEDOWN, 10}, {SB_PAGEDOWN, 110}, {SB_LINEUP, 100}}));
    panel->SetScrollPos(TRUE, 0);  // at the top a line up moves nothing
    panel->calls.clear();
    KitTestApp::Click(host, 95, 5);
    // The request still reaches OnScroll at the limit; only the position stays put.
    EXPECT_EQ(panel->calls, (Calls{{SB_LINEUP, 0}}));
}

TEST_F(PanelTest, DraggingTheThumbTracksThenSetsThePositionAtTheRelease) {
    ShowVertical();
    // The thumb starts at 10..30 and is gripped at 20, so each position is the pointer's distance
    // from 20 times 5: y = 30 gives 50, y = 50 gives 150, and y = 200 would give 900 but stops at
    // 300. The release reports the final position once more under its own code.
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 95, 20);
    KitTestApp::PostMouse(host, WM_LBUTTONDOWN, 95, 20, MK_LBUTTON);
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 95, 30, MK_LBUTTON);
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 60, 50, MK_LBUTTON);  // off the bar: still dragging
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 95, 200, MK_LBUTTON);
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 95, 210, MK_LBUTTON);  // past the end: no change
    KitTestApp::PostMouse(host, WM_LBUTTONUP, 95, 210);
    EXPECT_EQ(panel->calls,
              (Calls{{SB_THUMBTRACK, 50}, {SB_THUMBTRACK, 150}, {SB_THUMBTRACK, 300}, {SB_THUMBPOSITION, 300}}));
    EXPECT_EQ(panel->GetScrollBarPartRect(TRUE, SB_THUMBTRACK), CRect(90, 70, 100, 90));
}

TEST_F(PanelTest, HoldingAnArrowOrTheRailRepeatsEveryFortyMilliseconds) {
    ShowVertical();
    KitTestApp::PostMouse(host, WM_LBUTTONDOWN, 95, 95, MK_LBUTTON);
    // Five 40 ms periods fit in 200 ms; with the press that makes six steps of 10, hence 60. The
    // second advance, after the release, shows that the repeat has ended.
    clock->Advance(200);
    KitTestApp::PostMouse(host, WM_LBUTTONUP, 95, 95);
    EXPECT_EQ(panel->calls.size(), 6u);  // the press and five repeats
    EXPECT_EQ(panel->GetScrollPos(TRUE), 60);
    clock->Advance(200);
    EXPECT_EQ(panel->calls.size(), 6u);

    // The rail pages until the thumb arrives under the pointer.
    panel->SetScrollPos(TRUE, 0);
    panel->calls.clear();
    KitTestApp::PostMouse(host, WM_LBUTTONDOWN, 95, 75, MK_LBUTTON);
    // There is time for ten repeats, but at 300 the thumb covers 70..90 and so holds y = 75, which
    // ends the paging after three steps.
    clock->Advance(400);
    KitTestApp::PostMouse(host, WM_LBUTTONUP, 95, 75);
    EXPECT_EQ(panel->calls, (Calls{{SB_PAGEDOWN, 100}, {SB_PAGEDOWN, 200}, {SB_PAGEDOWN, 300}}));
}

TEST_F(PanelTest, TheWheelScrollsNotchesTimesTheSpeedWithinTheRange) {
    ASSERT_EQ(panel->SetAttribute(L"scrollSpeed", L"30"), S_OK);
    const struct {
        int start;
        int delta;
        // The change is -delta / 120 * 30, so half a notch up (60) takes 15 off 100. Results are
        // cut to 0..300: 290 + 30 becomes 300.
        int want;
    } kCases[] = {{0, -120, 30}, {0, -360, 90}, {0, 120, 0}, {290, -120, 300}, {100, 60, 85}, {100, 240, 40}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.delta);
        ShowVertical(c.start);
        Wheel(c.delta, 50, 50);  // over the child: it passes the wheel up
        EXPECT_EQ(panel->GetScrollPos(TRUE), c.want);
        // One wheel message makes exactly one call, even where the position cannot change, as with
        // a notch up at 0.
        ASSERT_EQ(panel->calls.size(), 1u);
        EXPECT_EQ(panel->calls[0].first, SB_THUMBPOSITION);
    }
    // Only a horizontal bar: the wheel moves that one.
    panel->SetScrollInfo(Info(0, 99, 100), TRUE);
    panel->SetScrollInfo(Info(0, 299, 100), FALSE);
    Wheel(-120, 50, 50);
    EXPECT_EQ(panel->GetScrollPos(FALSE), 30);
    EXPECT_EQ(panel->SetAttribute(L"scrollSpeed", L"-1"), E_FAIL);
}

TEST_F(PanelTest, TheThumbShowsHoverAndPressedLooks) {
    ShowVertical();
    const uint32_t onThumb = Px(95, 20);
    EXPECT_EQ(onThumb, ToPixel(SPanel::kThumbColor));
    EXPECT_EQ(Px(91, 20), ToPixel(SPanel::kRailColor));  // the thumb is narrower than the bar
    EXPECT_EQ(Px(95, 60), ToPixel(SPanel::kRailColor));
    EXPECT_EQ(Px(85, 60), ToPixel(RGBA(0xFF, 0, 0, 0xFF)));  // the child, left of the bar
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 95, 20);
    EXPECT_EQ(Px(95, 20), ToPixel(SPanel::kThumbHoverColor));
    KitTestApp::PostMouse(host, WM_LBUTTONDOWN, 95, 20, MK_LBUTTON);
    EXPECT_EQ(Px(95, 20), ToPixel(SPanel::kThumbPushColor));
    KitTestApp::PostMouse(host, WM_LBUTTONUP, 95, 20);
    // The pointer has to leave the thumb, as after the release it is still over it and the hover
    // look would apply.
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 50, 50);
    EXPECT_EQ(Px(95, 20), ToPixel(SPanel::kThumbColor));
}
