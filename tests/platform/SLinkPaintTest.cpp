/*
 * Checks how a link draws in its normal, hovered and disabled states, and that a click fires its
 * command event. The fixture stores a layout with four links that differ in colours, alignment and
 * enabled state, and creates a host from it. Tests post mouse messages to the host, then read
 * pixels inside a glyph and on the underline row of a freshly rendered back buffer.
 */
#include "SLink.h"

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "PaintTestPixels.h"
#include "SBitmap.h"
#include "SButton.h"
#include "SEventIds.h"
#include "SEventSlot.h"
#include "SHostWnd.h"
#include "SNamedColor.h"

using namespace SOUI;
using paint_test::ToPixel;
using testing_support::KitTestApp;

namespace {

// 12 px fixed glyphs: "ab" is 12 px wide, boxes on rows 13..24 of a 20 px row at y 10.
const char kLinkPaintLayout[] =
    "<SOUI name='links' width='200' height='80'>"
    "<root colorBkgnd='#FFFFFF'>"
    "<link name='go' pos='10,10' size='60,20'>ab</link>"
    "<link name='green' pos='100,10' size='60,20' colorText='#00FF00' align='right'>ab</link>"
    "<link name='off' pos='10,40' size='60,20' enable='0'>ab</link>"
    "<link name='own' pos='100,40' size='60,20' colorText='#00FF00' colorTextHover='#FF00FF'>ab</link>"
    "</root>"
    "</SOUI>";

using paint_test::kWhite;

class LinkPaintTest : public ::testing::Test {
protected:
    LinkPaintTest() {
        kit.WriteRes("layout", "links.xml", kLinkPaintLayout);
        EXPECT_NE(host.Create(), nullptr);
    }
    uint32_t Px(int x, int y) { return SBitmap::GetPixel(host.RenderBackBuffer(), x, y); }
    // Has to come before the host, so that the windows are destroyed while the app still exists.
    KitTestApp kit;
    SHostWnd host{L"LAYOUT:links"};
};

}  // namespace

TEST_F(LinkPaintTest, TextInTheLinkColourUnderlinedOnlyOnHover) {
    const uint32_t accent = ToPixel(SButton::kAccentColor);
    const uint32_t hover = ToPixel(SLink::kHoverColor);
    EXPECT_EQ(Px(11, 18), accent);
    EXPECT_EQ(Px(11, 26), kWhite);  // no underline yet
    // Right-aligned text ends at 160, so its 12 px start at 148 and x 158 is inside the second
    // glyph.
    EXPECT_EQ(Px(158, 18), ToPixel(RGBA(0, 0xFF, 0, 0xFF)));  // right-aligned, own colour

    // x 30 is right of the text, which ends at 22, but inside the 60 px window: the whole window
    // reacts, not just the glyphs.
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 30, 20);
    ASSERT_TRUE(host.FindChildByName(L"go")->GetState() & WndState_Hover);
    for (int x = 10; x < 22; ++x) EXPECT_EQ(Px(x, 26), hover) << x;
    EXPECT_EQ(Px(23, 26), kWhite);  // the line ends with the text
    EXPECT_EQ(Px(11, 25), kWhite);  // a gap between glyphs and line
    EXPECT_EQ(Px(150, 26), kWhite);  // the other link is not hovered

    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 130, 20);
    EXPECT_EQ(Px(11, 26), kWhite);
    EXPECT_EQ(Px(155, 26), ToPixel(RGBA(0, 0xFF, 0, 0xFF)));
    // One pixel left of the text: the underline follows the aligned text and does not start at the
    // window's edge.
    EXPECT_EQ(Px(147, 26), kWhite);
}

TEST_F(LinkPaintTest, HoverChangesTheTextColour) {
    const struct {
        const wchar_t* name;
        CPoint at;        // a pixel of the first glyph
        COLORREF normal;
        COLORREF hovered;
    } kCases[] = {
        {L"go", CPoint(11, 18), SButton::kAccentColor, SLink::kHoverColor},  // accent darkens
        {L"green", CPoint(158, 18), RGBA(0, 0xFF, 0, 0xFF), RGBA(0, 0xFF, 0, 0xFF)},  // own colour kept
        {L"own", CPoint(101, 48), RGBA(0, 0xFF, 0, 0xFF), RGBA(0xFF, 0, 0xFF, 0xFF)},  // colorTextHover
    };
    // If the two colours were equal, the first case could not tell a hovered link from a normal
    // one.
    ASSERT_NE(SLink::kHoverColor, SButton::kAccentColor);
    for (const auto& c : kCases) {
        // The name's length serves as the trace, which works because 2, 5 and 3 differ.
        SCOPED_TRACE(std::wstring(c.name).size());
        const CRect rc = host.FindChildByName(c.name)->GetWindowRect();
        KitTestApp::PostMouse(host, WM_MOUSEMOVE, 195, 75);  // away from every link
        EXPECT_EQ(Px(c.at.x, c.at.y), ToPixel(c.normal));
        KitTestApp::PostMouse(host, WM_MOUSEMOVE, rc.CenterPoint().x, rc.CenterPoint().y);
        EXPECT_EQ(Px(c.at.x, c.at.y), ToPixel(c.hovered));
        // The underline is on row 26 for a link whose top is 10, so for the one at 40 it moves to
        // row 56.
        EXPECT_EQ(Px(c.at.x, 26 + rc.top - 10), ToPixel(c.hovered));  // the underline too
    }
    // The loop ended with the pointer over "own", so this move is what takes the hover away.
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 195, 75);
    EXPECT_EQ(Px(101, 48), ToPixel(RGBA(0, 0xFF, 0, 0xFF)));  // back on leaving
}

TEST_F(LinkPaintTest, DisabledLinkIsGreyWithoutUnderline) {
    KitTestApp::PostMouse(host, WM_MOUSEMOVE, 30, 50);
    // The pointer is inside the disabled link, yet neither the hover colour nor the line on row 56
    // appears.
    EXPECT_EQ(Px(11, 48), ToPixel(SLink::kDisabledColor));
    EXPECT_EQ(Px(11, 56), kWhite);
}

TEST_F(LinkPaintTest, ClickFiresTheCommandEvent) {
    std::vector<int> ids;
    for (const wchar_t* name : {L"go", L"off"}) {
        // The slots keep a reference to ids and stay subscribed to the fixture's windows, so no
        // click may follow once ids is gone.
        host.FindChildByName(name)->SubscribeEvent(EVT_CMD, FunctorSlot([&](EventArgs* e) {
                                                       ids.push_back(e->GetEventID());
                                                       return true;
                                                   }));
    }
    KitTestApp::Click(host, 30, 20);
    KitTestApp::Click(host, 30, 50);  // disabled: nothing
    // Both links are subscribed, so a single entry shows that the enabled one fired once and the
    // disabled one stayed silent.
    EXPECT_EQ(ids, std::vector<int>{EVT_CMD});
}
