/*
 * Checks how an image window draws one frame of a multi-frame skin: tiled, stretched, or sized to
 * its content. The fixture writes two pictures with the same two frames, one laid out sideways and
 * one downwards, registers a skin for each, and creates a host whose layout places the windows
 * side by side. The tests read single pixels of the rendered back buffer, choosing points where
 * tiling, stretching or the wrong frame would give another colour.
 */
#include "SImageWnd.h"

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "PaintTestPixels.h"
#include "SBitmap.h"
#include "SHostWnd.h"
#include "SNamedColor.h"
#include "SRenderTarget.h"

using namespace SOUI;
using paint_test::PaintPng;
using paint_test::ToPixel;
using testing_support::KitTestApp;

namespace {

using paint_test::kRed;
using paint_test::kGreen;
const COLORREF kYellow = RGBA(0xFF, 0xFF, 0, 0xFF);

// The states count divides the picture into frames: 8 x 4 gives two 4 x 4 frames side by side, and
// with vertical set 4 x 8 gives two stacked ones.
const char kImageWndPaintUiDef[] =
    "<uidef><skin>"
    "<imglist name='two' src='img:two' states='2'/>"
    "<imglist name='twov' src='img:twov' states='2' vertical='1'/>"
    "</skin></uidef>";

// Each picture is 12 x 8 at its place; the frame is 4 x 4.
const char kImageWndPaintLayout[] =
    "<SOUI name='imgs' width='100' height='40'>"
    "<root colorBkgnd='#FFFFFF'>"
    "<img name='tiled' pos='0,0' size='12,8' skin='two' iconIndex='1' tile='1'/>"
    "<img name='stretched' pos='20,0' size='12,8' skin='two' iconIndex='1'/>"
    "<img name='tiledv' pos='40,0' size='12,8' skin='twov' iconIndex='1' tile='1'/>"
    "<img name='tiledbad' pos='60,0' size='12,8' skin='two' iconIndex='7' tile='1'/>"
    "</root>"
    "</SOUI>";

// Frame 0 all red; frame 1 yellow with a green 2 x 2 corner at its left-top.
std::string FramesPng(bool vertical) {
    // The left-top of frame 1, which lies right of frame 0 or below it.
    const CPoint o = vertical ? CPoint(0, 4) : CPoint(4, 0);
    return PaintPng(vertical ? 4 : 8, vertical ? 8 : 4, [&](SRenderTarget& rt) {
        rt.FillRect(CRect(0, 0, 4, 4), kRed);
        rt.FillRect(CRect(o.x, o.y, o.x + 4, o.y + 4), kYellow);
        rt.FillRect(CRect(o.x, o.y, o.x + 2, o.y + 2), kGreen);
    });
}

class ImageWndPaintTest : public ::testing::Test {
protected:
    ImageWndPaintTest() {
        kit.WriteRes("uidef", "imgs.xml", kImageWndPaintUiDef);
        kit.WriteRes("img", "two.png", FramesPng(false));
        kit.WriteRes("img", "twov.png", FramesPng(true));
        kit.WriteRes("layout", "imgs.xml", kImageWndPaintLayout);
        // The skins have to be registered before Create, because the layout refers to them by
        // name.
        EXPECT_TRUE(kit.app().InitUiDef(L"uidef:imgs"));
        EXPECT_NE(host.Create(), nullptr);
    }
    uint32_t Px(int x, int y) { return SBitmap::GetPixel(host.RenderBackBuffer(), x, y); }
    KitTestApp kit;
    SHostWnd host{L"LAYOUT:imgs"};
};

}  // namespace

TEST_F(ImageWndPaintTest, TileRepeatsTheFrameAtItsOwnSize) {
    struct Case {
        int left;
        const char* what;
    };
    for (const Case& c : {Case{0, "horizontal frames"}, Case{40, "vertical frames"}}) {
        SCOPED_TRACE(c.what);
        // A point's place in its tile is its offset modulo 4: (9,5) falls on (1,1), which is
        // green, and (11,7) on (3,3), which is yellow.
        EXPECT_EQ(Px(c.left + 0, 0), ToPixel(kGreen));
        EXPECT_EQ(Px(c.left + 2, 0), ToPixel(kYellow));
        EXPECT_EQ(Px(c.left + 4, 4), ToPixel(kGreen));  // second row, second column of tiles
        EXPECT_EQ(Px(c.left + 9, 5), ToPixel(kGreen));  // third column, cut at the right
        EXPECT_EQ(Px(c.left + 11, 7), ToPixel(kYellow));
        EXPECT_EQ(Px(c.left + 12, 0), 0xFFFFFFFFu);     // nothing past the window
    }
}

TEST_F(ImageWndPaintTest, WithoutTileTheFrameStretches) {
    // 4 x 4 into 12 x 8: the green corner becomes 6 x 4 (pixels away from its filtered edge).
    EXPECT_EQ(Px(20 + 2, 0), ToPixel(kGreen));  // yellow when tiled
    EXPECT_EQ(Px(20 + 4, 1), ToPixel(kGreen));
    // The frame grows three times across and twice down, so the centre of offset (4,5) comes from
    // (1.5, 2.75) in the frame, below the green square.
    EXPECT_EQ(Px(20 + 4, 5), ToPixel(kYellow));  // green when tiled
    EXPECT_EQ(Px(20 + 10, 6), ToPixel(kYellow));
}

TEST_F(ImageWndPaintTest, TileWithAMissingFrameFallsBackToTheFirst) {
    // Index 7 is outside the two frames. Red occurs in frame 0 alone, so it proves which frame was
    // drawn.
    EXPECT_EQ(Px(60 + 1, 1), ToPixel(kRed));
    EXPECT_EQ(Px(60 + 10, 6), ToPixel(kRed));
}

TEST_F(ImageWndPaintTest, TileAttributeIsParsed) {
    SImageWnd img;
    EXPECT_FALSE(img.IsTile());
    EXPECT_EQ(img.SetAttribute(L"tile", L"1"), S_OK);
    EXPECT_TRUE(img.IsTile());
    // The other spelling shows that the attribute name is matched without regard to case.
    EXPECT_EQ(img.SetAttribute(L"Tile", L"0"), S_OK);
    EXPECT_FALSE(img.IsTile());
}

TEST_F(ImageWndPaintTest, AnImageSizedByContentTakesItsFramesSize) {
    SWindow* root = host.GetRoot();
    ASSERT_TRUE(root->CreateChildrenFromXml(L"<img name='auto' pos='80,0' skin='two' padding='1,2,3,4'/>"
                                            L"<img name='none' pos='80,20'/>"));
    // The children were added after the host was created, so they need a layout before their
    // rectangles mean anything.
    host.UpdateLayout();
    // Padding goes left, top, right, bottom: 4 + 1 + 3 = 8 wide and 4 + 2 + 4 = 10 high. Without a
    // skin the size is zero.
    EXPECT_EQ(host.FindChildByName(L"auto")->GetWindowRect(), CRect(80, 0, 88, 10));  // a 4 x 4 frame
    EXPECT_EQ(host.FindChildByName(L"none")->GetWindowRect(), CRect(80, 20, 80, 20));
    // The frame starts at (81,2) inside the padding; with no iconIndex it is the red frame 0.
    EXPECT_EQ(Px(83, 4), ToPixel(kRed));
}
