#include "SScrollView.h"

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "MessagePump.h"
#include "PaintTestPixels.h"
#include "SHostWnd.h"

using namespace SOUI;
using paint_test::ToPixel;
using testing_support::KitTestApp;

namespace {

// A 100 x 100 view with 10-pixel bars; the red block is the view's left-top 50 x 50.
const char kScrollViewLayout[] =
    "<SOUI width='200' height='200'><root colorBkgnd='#FFFFFF'>"
    "<scrollview name='sv' pos='0,0' size='100,100' sbWidth='10' scrollSpeed='10' viewSize='300,400'>"
    "<window name='block' id='7' pos='0,0' size='50,50' colorBkgnd='#FF0000'/>"
    "</scrollview>"
    "</root></SOUI>";

class ScrollViewTest : public ::testing::Test {
protected:
    ScrollViewTest() {
        kit.WriteRes("layout", "sv.xml", kScrollViewLayout);
        EXPECT_NE(host.Create(), nullptr);
        sv = host.FindChildByName2<SScrollView>(L"sv");
        block = host.FindChildByName(L"block");
    }
    uint32_t Px(int x, int y) { return SBitmap::GetPixel(host.RenderBackBuffer(), x, y); }

    KitTestApp kit;
    SHostWnd host{L"LAYOUT:sv"};
    SScrollView* sv = nullptr;
    SWindow* block = nullptr;
};

}  // namespace

TEST_F(ScrollViewTest, BarsShowWhereTheViewIsLargerThanTheClient) {
    const struct {
        const wchar_t* viewSize;
        bool vertical;
        bool horizontal;
        CSize view;
    } kCases[] = {
        {L"50,50", false, false, CSize(50, 50)},
        {L"100,100", false, false, CSize(100, 100)},
        {L"-1,300", true, false, CSize(90, 300)},
        {L"300,-1", false, true, CSize(300, 90)},
        {L"300,400", true, true, CSize(300, 400)},
        {L"95,300", true, true, CSize(95, 300)},  // the vertical bar leaves 90 for 95
        {L"100,95", false, false, CSize(100, 95)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.viewSize);
        ASSERT_EQ(sv->SetAttribute(L"viewSize", c.viewSize), S_OK);
        win32::PumpPending();  // the relayout
        EXPECT_EQ(sv->HasScrollBar(TRUE) != FALSE, c.vertical);
        EXPECT_EQ(sv->HasScrollBar(FALSE) != FALSE, c.horizontal);
        EXPECT_EQ(sv->GetViewSize(), c.view);
        EXPECT_EQ(sv->GetClientRect(), CRect(0, 0, c.vertical ? 90 : 100, c.horizontal ? 90 : 100));
    }
}

TEST_F(ScrollViewTest, TheViewOriginFollowsTheBars) {
    // Rail 70 px (arrows 10, the corner 10), page 90 of 400: a thumb of 15 travelling 55 px
    // over 310 positions.
    KitTestApp::Click(host, 95, 60);  // the rail below the thumb: a page down
    EXPECT_EQ(sv->GetViewOrigin(), CPoint(0, 90));
    EXPECT_EQ(block->GetWindowRect(), CRect(0, -90, 50, -40));

    KitTestApp::PostMouse(host, WM_LBUTTONDOWN, 95, 35, MK_LBUTTON);  // the thumb, now at 25..40
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 95, 25, MK_LBUTTON);
    EXPECT_EQ(sv->GetViewOrigin(), CPoint(0, 28));  // the view moves while dragging
    EXPECT_EQ(block->GetWindowRect(), CRect(0, -28, 50, 22));
    KitTestApp::PostMouse(host, WM_LBUTTONUP, 95, 25);

    KitTestApp::Click(host, 85, 95);  // the right arrow of the horizontal bar
    EXPECT_EQ(sv->GetViewOrigin(), CPoint(10, 28));
    EXPECT_EQ(block->GetWindowRect(), CRect(-10, -28, 40, 22));
}

TEST_F(ScrollViewTest, TheWheelOverAChildScrollsTheView) {
    PostMessageW(host, WM_MOUSEWHEEL, MAKEWPARAM(0, -2 * WHEEL_DELTA), MAKELPARAM(20, 20));
    win32::PumpPending();
    EXPECT_EQ(sv->GetViewOrigin(), CPoint(0, 20));
    EXPECT_EQ(block->GetWindowRect(), CRect(0, -20, 50, 30));
}

TEST_F(ScrollViewTest, ChildrenNeverCoverTheBarsNorTakeTheirClicks) {
    int commands = 0;
    block->SubscribeEvent(EventCmd::EventID, FunctorSlot([&](EventArgs*) {
                              ++commands;
                              return true;
                          }));
    ASSERT_EQ(block->SetAttribute(L"size", L"300,50"), S_OK);  // now under the vertical bar
    win32::PumpPending();
    EXPECT_EQ(Px(50, 20), ToPixel(RGBA(0xFF, 0, 0, 0xFF)));
    EXPECT_EQ(Px(95, 40), ToPixel(SPanel::kRailColor));
    KitTestApp::Click(host, 95, 40);
    EXPECT_EQ(commands, 0);
    EXPECT_EQ(sv->GetViewOrigin(), CPoint(0, 90));
    KitTestApp::Click(host, 50, 20);  // the view moved up 90: the block is gone from there
    KitTestApp::Click(host, 50, 95);  // the horizontal bar
    EXPECT_EQ(commands, 0);
}

TEST_F(ScrollViewTest, ScrolledChildrenStayOutOfThePadding) {
    ASSERT_EQ(sv->SetAttribute(L"padding", L"5"), S_OK);
    win32::PumpPending();
    sv->SetViewOrigin(CPoint(0, 10));
    EXPECT_EQ(block->GetWindowRect(), CRect(5, -5, 55, 45));
    EXPECT_EQ(Px(20, 2), 0xFFFFFFFFu);  // padding: the root's white
    EXPECT_EQ(Px(20, 6), ToPixel(RGBA(0xFF, 0, 0, 0xFF)));
}

TEST(ScrollViewColumnTest, AColumnGrowsDownwardsWithItsChildrenWrappedToItsWidth) {
    KitTestApp kit;
    // 12 px text: four-letter words of 24 px, three to a line of 84 px in 88 or 100 px, two to
    // a line of 54 px in 60.
    const auto words = [](int n) {
        std::wstring text;
        for (int i = 0; i < n; ++i) text += i == 0 ? L"aaaa" : L" aaaa";
        return text;
    };
    const struct {
        const wchar_t* viewSize;
        int words;
        CSize view;
        bool bar;
        int textWidth;
    } kCases[] = {
        {L"-2,-1", 4, CSize(100, 60), false, 84},   // two lines of 15 px: the client's height
        {L"-2,-1", 12, CSize(100, 60), false, 84},  // four lines: exactly the client
        {L"-2,-1", 13, CSize(88, 75), true, 84},    // five lines: a bar, and the column narrows beside it
        {L"60,-1", 10, CSize(60, 75), true, 54},    // a fixed width: wrapped to it, not to the client
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::wstring(c.viewSize) + L" " + std::to_wstring(c.words));
        SWindow outer;
        const std::wstring xml = std::wstring(L"<scrollview name='sv' size='-2,-2' sbWidth='12' viewSize='") +
                                 c.viewSize + L"' layout='vbox'><text name='t' multiLines='1'/></scrollview>";
        ASSERT_TRUE(outer.CreateChildrenFromXml(xml.c_str()));
        outer.FindChildByName(L"t")->SetWindowText(words(c.words).c_str());
        outer.Move(CRect(0, 0, 100, 60));
        auto* sv = outer.FindChildByName2<SScrollView>(L"sv");
        EXPECT_EQ(sv->GetViewSize(), c.view);
        EXPECT_EQ(sv->HasScrollBar(TRUE) != FALSE, c.bar);
        EXPECT_FALSE(sv->HasScrollBar(FALSE));
        EXPECT_EQ(outer.FindChildByName(L"t")->GetWindowRect().Width(), c.textWidth);
    }
}
