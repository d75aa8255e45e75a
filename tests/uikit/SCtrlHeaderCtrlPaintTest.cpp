/*
 * Checks pixel by pixel where a ctrlheader draws its column dividers and which state frame it
 * picks for them. The test writes a skin definition, a generated divider image and a layout as
 * resources, loads the skin before creating the host, and then reads the host's back buffer. Of
 * the two headers in the layout, only the first names a divider skin; the second shows what is
 * left without one.
 */
#include "SCtrlHeaderCtrl.h"

#include <gtest/gtest.h>

#include "../platform/PaintTestPixels.h"
#include "../support/KitTestApp.h"
#include "SBitmap.h"
#include "SHostWnd.h"
#include "WidgetRegistration.h"

using namespace SOUI;
using paint_test::PaintPng;
using paint_test::ToPixel;

namespace {

// Four 1 x 4 divider frames, one per state.
COLORREF Frame(int i) { return RGBA(static_cast<BYTE>(0x20 + i * 0x40), 0x10, 0x90, 0xFF); }

// With four states the 4 px wide image is cut into frames 1 px wide, so each divider covers a
// single pixel column.
const char kCtrlHeaderCtrlPaintUiDef[] = "<uidef><skin><imglist name='div4' src='img:div4' states='4'/></skin></uidef>";

// Columns 40, 30 and 50 px from x = 10.
const char kCtrlHeaderCtrlPaintLayout[] =
    "<SOUI name='hdr' width='200' height='60'>"
    "<root colorBkgnd='#FFFFFF'>"
    "<ctrlheader name='right' pos='10,10' size='180,20' dividerSkin='div4' dividerRight='1'>"
    "<items><item width='40'/><item width='30'/><item width='50'/></items></ctrlheader>"
    "<ctrlheader name='plain' pos='10,35' size='180,20' dividerRight='1'>"
    "<items><item width='40'/><item width='30'/></items></ctrlheader>"
    "</root></SOUI>";

}  // namespace

TEST(SCtrlHeaderCtrlPaintTest, DividersSitBetweenColumnsAndAtTheRightEdgeByState) {
    testing_support::KitTestApp kit;
    RegisterWidgetFactories(kit.app());
    kit.WriteRes("uidef", "hdr.xml", kCtrlHeaderCtrlPaintUiDef);
    // Each frame has its own red value, 0x20, 0x60, 0xA0 and 0xE0, so a pixel tells which state
    // was drawn.
    kit.WriteRes("img", "div4.png", PaintPng(4, 4, [](SRenderTarget& rt) {
                     for (int i = 0; i < 4; ++i) rt.FillRect(CRect(i, 0, i + 1, 4), Frame(i));
                 }));
    kit.WriteRes("layout", "hdr.xml", kCtrlHeaderCtrlPaintLayout);
    ASSERT_TRUE(kit.app().InitUiDef(L"uidef:hdr"));
    SHostWnd host{L"LAYOUT:hdr"};
    ASSERT_NE(host.Create(), nullptr);
    auto px = [&](int x, int y) { return SBitmap::GetPixel(host.RenderBackBuffer(), x, y); };
    const uint32_t normal = ToPixel(SHeaderCtrl::kNormalColor);
    // The columns span x 10 to 50, 50 to 80 and 80 to 130; dividers are expected at 50, 80 and,
    // because of dividerRight, at 129.
    EXPECT_EQ(px(10, 12), normal);             // the first column has no divider at its left
    EXPECT_EQ(px(50, 12), ToPixel(Frame(0)));  // the second column's leftmost pixel
    EXPECT_EQ(px(51, 12), normal);
    EXPECT_EQ(px(80, 12), ToPixel(Frame(0)));
    EXPECT_EQ(px(129, 12), ToPixel(Frame(0)));  // right edge of the last column
    // The header's own line stands just left of the right divider instead of under it.
    EXPECT_EQ(px(128, 12), ToPixel(SHeaderCtrl::kLineColor));

    // The point (90, 20) is in the third column, so only the divider at that column's left edge
    // changes frame.
    testing_support::KitTestApp::PostMouse(host, WM_MOUSEMOVE, 90, 20);
    EXPECT_EQ(px(80, 12), ToPixel(Frame(1)));  // drawn with the column's hover state
    EXPECT_EQ(px(50, 12), ToPixel(Frame(0)));

    // Without a divider skin "dividerRight" adds nothing.
    EXPECT_EQ(px(50, 37), normal);
    // The last column ends at x = 80, so its final pixel carries the plain header line.
    EXPECT_EQ(px(79, 37), ToPixel(SHeaderCtrl::kLineColor));
}
