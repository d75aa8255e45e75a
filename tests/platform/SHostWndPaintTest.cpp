/*
 * Renders a host's widget tree off screen and compares single pixels with the colours that the
 * layout and the skin ask for. The fixture writes the skin definition, the button image and the
 * layout, loads the definition and then creates the host, in that order, because each step needs
 * the one before. Pixels come either from the back buffer, which RenderBackBuffer first brings up
 * to date, or from a PNG that was saved and loaded again. Expected values are written as
 * 0xAARRGGBB, and ToPixel turns a COLORREF into that form.
 */
#include "SHostWnd.h"

#include <gtest/gtest.h>

#include "KitTestApp.h"
#include "PaintTestPixels.h"
#include "SBitmap.h"
#include "SButton.h"
#include "SFixedTextMeasurer.h"
#include "SNamedColor.h"
#include "SRenderTarget.h"

using namespace SOUI;
using testing_support::KitTestApp;
using paint_test::PaintPng;
using paint_test::ToPixel;

namespace {

// Frames of the button skin: normal, hover, pushdown, disabled.
const COLORREF kFrames[4] = {RGBA(0x10, 0x20, 0x30, 0xFF), RGBA(0x40, 0x50, 0x60, 0xFF), RGBA(0x70, 0x80, 0x90, 0xFF),
                             RGBA(0xA0, 0xB0, 0xC0, 0xFF)};

// states='4' cuts the strip into four equal frames from left to right, which must stay in the
// order of kFrames.
const char kHostWndPaintUiDef[] =
    "<uidef><skin>"
    "<imglist name='btn4' src='img:btn4' states='4'/>"
    "</skin></uidef>";

// Children are placed relative to their parent. spill at 60,20 in a panel at 10,10 covers 70,30 to
// 130,90, while the panel ends at 90,50, so only its upper left part may show.
const char kHostWndPaintLayout[] =
    "<SOUI name='paint' width='200' height='120'>"
    "<root colorBkgnd='#F0F0F0'>"
    "<window name='panel' pos='10,10' size='80,40' colorBkgnd='#FF0000' colorBorder='#0000FF'>"
    "<window name='spill' pos='60,20' size='60,60' colorBkgnd='#00FF00'/>"
    "</window>"
    "<button name='btn' pos='100,10' size='40,20' skin='btn4'/>"
    "<button name='plainbtn' pos='150,10' size='40,20'>ok</button>"
    "<text name='label' pos='10,60' size='60,20' colorText='#000000'>ab中文字字字</text>"
    "<check name='chk' pos='10,90' size='80,20'>yes</check>"
    "<progress name='prog' pos='100,60' size='80,10' value='50'/>"
    "<window name='hidden' pos='100,90' size='20,20' colorBkgnd='#FF00FF' visible='0'/>"
    "</root>"
    "</SOUI>";

std::string FramesPng() {
    return PaintPng(4 * 8, 8, [](SRenderTarget& rt) {
        // Solid 8 px squares, so that a frame stretched over a 40 by 20 button still has one
        // colour at the pixel that is read.
        for (int i = 0; i < 4; ++i) rt.FillRect(CRect(i * 8, 0, i * 8 + 8, 8), kFrames[i]);
    });
}

class HostPaintTest : public ::testing::Test {
protected:
    HostPaintTest() {
        kit.WriteRes("uidef", "paint.xml", kHostWndPaintUiDef);
        kit.WriteRes("img", "btn4.png", FramesPng());
        kit.WriteRes("layout", "paint.xml", kHostWndPaintLayout);
        // EXPECT, not ASSERT: a gtest ASSERT returns from its function and does not compile in a
        // constructor.
        EXPECT_TRUE(kit.app().InitUiDef(L"uidef:paint"));
        EXPECT_NE(host.Create(), nullptr);
    }
    // Renders to a PNG and reads the file back, so the whole off-screen path is covered.
    SBitmapPtr RenderViaPng() {
        const std::wstring path = kit.dir().Wide(true) + L"shot.png";
        std::string error;
        EXPECT_TRUE(host.SaveToPng(path, &error)) << error;
        return SBitmap::Adopt(cairo_image_surface_create_from_png(win32::PathToNative(path).c_str()));
    }
    uint32_t Px(int x, int y) {
        // Brings the buffer up to date first, so a change that was invalidated shows in the pixel
        // read here.
        cairo_surface_t* s = host.RenderBackBuffer();
        return SBitmap::GetPixel(s, x, y);
    }
    KitTestApp kit;
    // Declared after the kit, so it is created with the app in place and destroyed before it.
    SHostWnd host{L"LAYOUT:paint"};
};

}  // namespace

TEST_F(HostPaintTest, LayoutRendersToPngWithBackgroundsBordersAndClipping) {
    SBitmapPtr shot = RenderViaPng();
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(shot.get()), 200);
    EXPECT_EQ(cairo_image_surface_get_height(shot.get()), 120);
    cairo_surface_t* s = shot.get();
    EXPECT_EQ(SBitmap::GetPixel(s, 2, 2), 0xFFF0F0F0u);     // root background
    EXPECT_EQ(SBitmap::GetPixel(s, 10, 10), 0xFF0000FFu);   // panel border
    EXPECT_EQ(SBitmap::GetPixel(s, 30, 20), 0xFFFF0000u);   // panel body
    EXPECT_EQ(SBitmap::GetPixel(s, 75, 35), 0xFF00FF00u);   // child inside its parent
    EXPECT_EQ(SBitmap::GetPixel(s, 95, 35), 0xFFF0F0F0u);   // child clipped at the parent
    EXPECT_EQ(SBitmap::GetPixel(s, 75, 55), 0xFFF0F0F0u);
    EXPECT_EQ(SBitmap::GetPixel(s, 110, 100), 0xFFF0F0F0u);  // hidden window not painted
    EXPECT_EQ(SBitmap::GetPixel(s, 120, 20), ToPixel(kFrames[0]));
    EXPECT_EQ(SBitmap::GetPixel(s, 160, 20), ToPixel(SButton::kAccentColor) | 0xFF000000u);
    // Progress at 50 %: accent on the left half, track on the right.
    EXPECT_EQ(SBitmap::GetPixel(s, 120, 65), ToPixel(SButton::kAccentColor));
    EXPECT_NE(SBitmap::GetPixel(s, 170, 65), ToPixel(SButton::kAccentColor));
}

TEST_F(HostPaintTest, TextInkStaysInsideItsRectangle) {
    SBitmapPtr shot = RenderViaPng();
    ASSERT_NE(shot, nullptr);
    // 12 px font: "ab" 12 px, then wide glyphs of 12 px; the label is 60 px wide, so the tail is cut.
    int inside = 0;
    int outside = 0;
    const CRect label(10, 60, 70, 80);
    // The scan reaches past the label on its four sides: x 0 to 99 around 10 to 70, y 55 to 84
    // around 60 to 80. Pure black is the label's text colour, and nothing else the layout puts in
    // this area has it.
    for (int y = 55; y < 85; ++y) {
        for (int x = 0; x < 100; ++x) {
            if (SBitmap::GetPixel(shot.get(), x, y) != 0xFF000000u) continue;
            (label.PtInRect(CPoint(x, y)) ? inside : outside)++;
        }
    }
    EXPECT_GT(inside, 100);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(SBitmap::GetPixel(shot.get(), 11, 70), 0xFF000000u);  // first glyph box
    EXPECT_EQ(SBitmap::GetPixel(shot.get(), 11, 61), 0xFFF0F0F0u);  // above the glyphs
}

TEST_F(HostPaintTest, SkinFollowsTheWidgetState) {
    SWindow* btn = host.FindChildByName(L"btn");
    ASSERT_NE(btn, nullptr);
    struct Case {
        DWORD state;
        int frame;
    };
    const Case cases[] = {{WndState_Hover, 1}, {WndState_PushDown | WndState_Hover, 2}, {WndState_Normal, 0}};
    for (const Case& c : cases) {
        // Adds the case's bits and removes the others, so no bit of the case before is left.
        // Without that the push of the second case would still be set in the third.
        btn->ModifyState(c.state, ~c.state, TRUE);
        EXPECT_EQ(Px(120, 20), ToPixel(kFrames[c.frame])) << c.state;
    }
    btn->EnableWindow(FALSE, TRUE);
    EXPECT_EQ(Px(120, 20), ToPixel(kFrames[3]));
}

TEST_F(HostPaintTest, OnlyTheDirtyAreaIsRepainted) {
    cairo_surface_t* s = host.RenderBackBuffer();
    ASSERT_NE(s, nullptr);
    // The render above took the whole pending area, so the rectangle checked later comes from the
    // button alone.
    EXPECT_TRUE(host.GetPendingPaintRect().IsRectEmpty());
    // Scribble over the buffer: what is not invalidated must stay as it is.
    {
        SRenderTarget rt(s, nullptr);
        rt.FillRect(CRect(0, 0, 200, 120), RGBA(0x12, 0x34, 0x56, 0xFF));
    }
    host.FindChildByName(L"btn")->Invalidate();
    EXPECT_EQ(host.GetPendingPaintRect(), CRect(100, 10, 140, 30));
    EXPECT_EQ(host.RenderBackBuffer(), s);
    EXPECT_EQ(SBitmap::GetPixel(s, 120, 20), ToPixel(kFrames[0]));
    EXPECT_EQ(SBitmap::GetPixel(s, 2, 2), 0xFF123456u);
    host.InvalidateAll();
    host.RenderBackBuffer();
    EXPECT_EQ(SBitmap::GetPixel(s, 2, 2), 0xFFF0F0F0u);
}

TEST_F(HostPaintTest, SaveToPngReportsAnUnwritablePath) {
    // file is a plain file, so a path that goes through it as a directory cannot be created.
    kit.dir().WriteFile("file", "x");
    std::string error;
    EXPECT_FALSE(host.SaveToPng(kit.dir().Wide(true) + L"file/shot.png", &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(HostPaintTest, AShownHostRepaintsThroughWmPaint) {
    host.RenderBackBuffer();
    host.ShowWindow(SW_SHOW);
    SWindow* btn = host.FindChildByName(L"btn");
    btn->ModifyState(WndState_Hover, 0, TRUE);
    EXPECT_FALSE(host.GetPendingPaintRect().IsRectEmpty());
    MSG msg{};
    int paints = 0;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_PAINT && msg.hwnd == host.GetHwnd()) ++paints;
        DispatchMessageW(&msg);
    }
    // However many invalidations came before, the drained queue must have held a single WM_PAINT
    // for this host.
    EXPECT_EQ(paints, 1);
    EXPECT_TRUE(host.GetPendingPaintRect().IsRectEmpty());
    // Nothing is pending any more, so this reads what WM_PAINT itself painted.
    cairo_surface_t* s = host.RenderBackBuffer();
    EXPECT_EQ(SBitmap::GetPixel(s, 120, 20), ToPixel(kFrames[1]));
}

TEST(HostLayeredPaintTest, LayeredHostsStayTransparentWhereNoWidgetPaintsAndThePngKeepsIt) {
    KitTestApp kit;
    const std::string body = "<root><window name='body' pos='10,10' size='20,20' colorBkgnd='#FF0000'/></root>";
    kit.WriteRes("layout", "toast.xml", "<SOUI translucent='1' width='60' height='40'>" + body + "</SOUI>");
    kit.WriteRes("layout", "plain.xml", "<SOUI width='60' height='40'>" + body + "</SOUI>");
    // empty is the pixel expected where no widget paints. Either the layout's translucent
    // attribute or WS_EX_LAYERED given to Create makes it fully transparent; with neither it is
    // opaque white.
    const struct {
        const wchar_t* layout;
        DWORD exStyle;
        uint32_t empty;
    } kCases[] = {
        {L"LAYOUT:toast", 0, 0x00000000u},
        {L"LAYOUT:plain", WS_EX_LAYERED, 0x00000000u},
        {L"LAYOUT:plain", 0, 0xFFFFFFFFu},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.exStyle);
        SHostWnd host(c.layout);
        ASSERT_NE(host.Create(nullptr, WS_POPUP, c.exStyle), nullptr);
        const std::wstring path = kit.dir().Wide(true) + L"layered.png";
        std::string error;
        ASSERT_TRUE(host.SaveToPng(path, &error)) << error;
        const SBitmapPtr shot = SBitmap::Adopt(cairo_image_surface_create_from_png(win32::PathToNative(path).c_str()));
        EXPECT_EQ(SBitmap::GetPixel(shot.get(), 2, 2), c.empty);
        EXPECT_EQ(SBitmap::GetPixel(shot.get(), 15, 15), 0xFFFF0000u);
        // Each paint starts from the cleared buffer: a widget that goes leaves nothing behind.
        host.FindChildByName(L"body")->SetVisible(FALSE, TRUE);
        EXPECT_EQ(SBitmap::GetPixel(host.RenderBackBuffer(), 15, 15), c.empty);
    }
}
