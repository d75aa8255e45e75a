/*
 * Checks STabCtrl in a hosted window: how titles and pages are painted, and how clicks and keys
 * change the selection. The fixture writes a skin, its picture and a layout with four tab
 * controls, and each test works on one or two of them. Tests send input through the host, then
 * compare the selection, the recorded events or single pixels of the back buffer. Title i of a
 * control starts at its left edge plus i times tabWidth, which is where the probe and click
 * positions come from.
 */
#include "STabCtrl.h"

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "PaintTestPixels.h"
#include "SBitmap.h"
#include "SButton.h"
#include "SEventSlot.h"
#include "SEvents.h"
#include "SHostWnd.h"
#include "SNamedColor.h"
#include "SRenderTarget.h"

using namespace SOUI;
using paint_test::PaintPng;
using paint_test::ToPixel;
using testing_support::KitTestApp;

namespace {

// Eight 4 x 4 frames: normal, hover, pushdown, disabled, then the same four checked.
COLORREF Frame(int i) { return RGBA(static_cast<BYTE>(0x10 + i * 0x20), 0x40, 0x80, 0xFF); }

// With eight states the 32 px wide picture is cut into eight frames of 4 px, in the order Frame
// counts them.
const char kTabCtrlPaintUiDef[] =
    "<uidef><skin>"
    "<imglist name='tab8' src='img:tab8' states='8'/>"
    "</skin></uidef>";

// Titles 20 px high, 50 px wide; pages below them.
const char kTabCtrlPaintLayout[] =
    "<SOUI name='tabs' width='200' height='300'>"
    "<root colorBkgnd='#FFFFFF'>"
    "<tabctrl name='plain' pos='10,10' size='160,80' tabHeight='20' tabWidth='50'>"
    "<page title='ab' colorBkgnd='#FF0000'/>"
    "<page title='cd' colorBkgnd='#00FF00'/>"
    "<page title='ef' colorBkgnd='#0000FF'/>"
    "</tabctrl>"
    "<tabctrl name='skinned' pos='10,100' size='160,80' tabHeight='20' tabWidth='50' skin='tab8' curSel='1'>"
    "<page title='' colorBkgnd='#FF0000'/>"
    "<page title='' colorBkgnd='#00FF00'/>"
    "</tabctrl>"
    "<tabctrl name='keys' pos='10,190' size='160,80' tabHeight='20' tabWidth='32' curSel='1'>"
    "<page title='a' enable='0'/><page title='b'/><page title='c'/><page title='d' enable='0'/><page title='e'/>"
    "</tabctrl>"
    "<tabctrl name='bare' pos='180,190' size='10,10'><page/></tabctrl>"
    "</root>"
    "</SOUI>";

using paint_test::kWhite;
constexpr uint32_t kRedPixel = 0xFFFF0000u;
constexpr uint32_t kGreenPixel = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;

std::string FramesPng() {
    return PaintPng(8 * 4, 4, [](SRenderTarget& rt) {
        // Red grows by 0x20 per frame, from 0x10 to 0xF0, so one pixel is enough to tell which
        // frame was drawn.
        for (int i = 0; i < 8; ++i) rt.FillRect(CRect(i * 4, 0, i * 4 + 4, 4), Frame(i));
    });
}

class TabCtrlPaintTest : public ::testing::Test {
protected:
    // The order matters: the skin definition names the picture, and the layout names the skin, so
    // both resources and InitUiDef come before Create.
    TabCtrlPaintTest() {
        kit.WriteRes("uidef", "tabs.xml", kTabCtrlPaintUiDef);
        kit.WriteRes("img", "tab8.png", FramesPng());
        kit.WriteRes("layout", "tabs.xml", kTabCtrlPaintLayout);
        EXPECT_TRUE(kit.app().InitUiDef(L"uidef:tabs"));
        EXPECT_NE(host.Create(), nullptr);
    }
    // Renders on each call, so a probe shows the state after the latest input.
    uint32_t Px(int x, int y) { return SBitmap::GetPixel(host.RenderBackBuffer(), x, y); }
    KitTestApp kit;
    SHostWnd host{L"LAYOUT:tabs"};
};

}  // namespace

TEST_F(TabCtrlPaintTest, TitlesWithAccentUnderlineAndOnlyTheCurrentPage) {
    const uint32_t accent = ToPixel(SButton::kAccentColor);
    auto* tabs = host.FindChildByName2<STabCtrl>(L"plain");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetTabRect(1), CRect(60, 10, 110, 30));
    // Titles cover y from 10 to 30, so rows 28 and 29 are the last two of the strip, where the
    // underline is drawn.
    EXPECT_EQ(Px(12, 29), accent);  // underline under the current title
    EXPECT_EQ(Px(58, 28), accent);
    EXPECT_EQ(Px(70, 29), kWhite);
    EXPECT_EQ(Px(30, 19), accent);  // current title in the accent colour
    EXPECT_EQ(Px(50, 60), kRedPixel);    // the page sits under the titles
    EXPECT_EQ(Px(50, 31), kRedPixel);
    EXPECT_EQ(Px(120, 15), kWhite);  // past the last title

    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 80, 20);
    // Probed near the title's corner, away from its text, so the pixel shows the background.
    EXPECT_EQ(Px(62, 12), ToPixel(STabCtrl::kHoverColor));
    EXPECT_EQ(Px(12, 12), kWhite);

    // x = 130 falls in title 2, which covers 110 to 160.
    KitTestApp::Click(host, 130, 20);
    EXPECT_EQ(tabs->GetCurSel(), 2);
    EXPECT_EQ(Px(50, 60), kBlue);
    EXPECT_EQ(Px(112, 29), accent);
    EXPECT_EQ(Px(12, 29), kWhite);

    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 190, 190);
    EXPECT_EQ(Px(62, 12), kWhite);  // hover cleared on leaving
}

TEST_F(TabCtrlPaintTest, SkinnedTitlesShowCheckedAndHoverFrames) {
    // These titles are empty, so no text can cover the probed frame colour.
    EXPECT_EQ(Px(30, 110), ToPixel(Frame(0)));   // normal
    EXPECT_EQ(Px(80, 110), ToPixel(Frame(4)));   // checked
    EXPECT_EQ(Px(50, 150), kGreenPixel);
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 30, 110);
    EXPECT_EQ(Px(30, 110), ToPixel(Frame(1)));   // hover
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 80, 110);
    // A checked title uses the second group of four frames, so checked plus hover is 4 + 1 = 5.
    // The other title falls back to frame 0 once the pointer has left it.
    EXPECT_EQ(Px(80, 110), ToPixel(Frame(5)));   // checked and hover
    EXPECT_EQ(Px(30, 110), ToPixel(Frame(0)));
}

TEST_F(TabCtrlPaintTest, KeysMoveBetweenEnabledPagesThroughTheClickEvents) {
    auto* tabs = host.FindChildByName2<STabCtrl>(L"keys");
    ASSERT_NE(tabs, nullptr);
    EXPECT_TRUE(tabs->IsFocusable());
    EXPECT_NE(tabs->OnGetDlgCode() & SC_WANTARROWS, 0u);  // the host leaves the arrows to it
    EXPECT_FALSE(host.FindChildByName(L"bare")->IsFocusable());  // no titles, no focus stop
    std::vector<std::pair<int, int>> changed;
    tabs->SubscribeEvent(EventTabSelChanged::EventID, FunctorSlot([&](EventArgs* e) {
                             auto* evt = static_cast<EventTabSelChanged*>(e);
                             changed.emplace_back(evt->uOldSel, evt->uNewSel);
                             return true;
                         }));
    // Titles are 32 px wide from x = 10, so title 1 covers 42 to 74. The click gives the control
    // the focus that the key presses below depend on, and choosing the current page again raises
    // no change event.
    KitTestApp::Click(host, 58, 200);  // the title of page 1, the current one
    ASSERT_TRUE(tabs->IsFocused());
    EXPECT_TRUE(changed.empty());

    // Pages 0 and 3 are disabled.
    const struct {
        UINT key;
        int want;
    } kSteps[] = {{VK_RIGHT, 2}, {VK_RIGHT, 4}, {VK_RIGHT, 4}, {VK_LEFT, 2}, {VK_HOME, 1},
                  {VK_LEFT, 1},  {VK_END, 4},   {VK_UP, 4},    {VK_HOME, 1}};
    for (const auto& step : kSteps) {
        SCOPED_TRACE(testing::Message() << "key " << step.key << " to " << step.want);
        KitTestApp::PressKey(host, step.key);
        EXPECT_EQ(tabs->GetCurSel(), step.want);
        EXPECT_TRUE(tabs->GetItem(step.want)->IsVisible());
    }
    // Nine key presses give six events: the second Right, the Left on page 1 and the Up leave the
    // selection alone and report nothing.
    const std::vector<std::pair<int, int>> want = {{1, 2}, {2, 4}, {4, 2}, {2, 1}, {1, 4}, {4, 1}};
    EXPECT_EQ(changed, want);
    // The strip shows the new page: the accent underline sits under title 1.
    EXPECT_EQ(Px(45, 209), ToPixel(SButton::kAccentColor));
    EXPECT_EQ(Px(13, 209), kWhite);

    // Title 3 covers 106 to 138, so x = 122 is its middle.
    KitTestApp::Click(host, 122, 200);  // a disabled page's title selects nothing
    EXPECT_EQ(tabs->GetCurSel(), 1);
}

TEST_F(TabCtrlPaintTest, CancelledKeyChangeKeepsThePage) {
    auto* tabs = host.FindChildByName2<STabCtrl>(L"keys");
    ASSERT_NE(tabs, nullptr);
    std::vector<int> asked;
    tabs->SubscribeEvent(EventTabSelChanging::EventID, FunctorSlot([&](EventArgs* e) {
                             auto* evt = static_cast<EventTabSelChanging*>(e);
                             asked.push_back(evt->uNewSel);
                             // Refuses page 4 and lets every other change through.
                             evt->bCancel = evt->uNewSel == 4 ? TRUE : FALSE;
                             return true;
                         }));
    int changes = 0;
    tabs->SubscribeEvent(EventTabSelChanged::EventID, FunctorSlot([&](EventArgs*) {
                             ++changes;
                             return true;
                         }));
    KitTestApp::Click(host, 58, 200);
    // End asks for 4 and is refused, so the page is still 1. The first Right then moves to 2, and
    // the second skips disabled page 3, asks for 4 and is refused again.
    for (UINT key : {VK_END, VK_RIGHT, VK_RIGHT}) KitTestApp::PressKey(host, key);
    EXPECT_EQ(tabs->GetCurSel(), 2);
    // A refused change is not retried with a nearer page, and the click on the current title asked
    // nothing.
    EXPECT_EQ(asked, (std::vector<int>{4, 2, 4}));
    EXPECT_EQ(changes, 1);
    // The visible page has to match the selection, so a refused change may not leave page 4
    // showing.
    EXPECT_TRUE(tabs->GetItem(2)->IsVisible());
    EXPECT_FALSE(tabs->GetItem(4)->IsVisible());
}
