#include "SStatic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "KitTestApp.h"
#include "PaintTestPixels.h"
#include "SBitmap.h"
#include "SHostWnd.h"
#include "SPangoTextMeasurer.h"

using namespace SOUI;
using paint_test::InkBounds;
using testing_support::KitTestApp;

namespace {

constexpr int kScales[] = {100, 125, 150, 200};
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A dp length in pixels at `scale`, as the layout rounds it.
int Px(double dp, int scale) { return static_cast<int>(std::lround(dp * scale / 100.0)); }

const CRect kEverywhere(0, 0, 10000, 10000);

bool Inside(const CRect& inner, const CRect& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

// A 12 dp single line, centred, and a 60 dp wide wrapping label ("aaaa bbbb" / "cccc" at
// every scale: 9 narrow advances always fit 60 dp).
const char kBoxesLayout[] =
    "<SOUI name='scaled' width='400' height='300'>"
    "<root colorBkgnd='#FFFFFF'>"
    "<text name='one' pos='10,10' size='120,20' colorText='#FF0000' align='center'>abcd</text>"
    "<text name='multi' pos='10,40' size='60,60' colorText='#0000FF' multiLines='1' valign='top'>aaaa bbbb cccc</text>"
    "</root>"
    "</SOUI>";

}  // namespace

TEST(SStaticPaintTest, TextBoxesScaleWithTheFontAndStayInsideTheirRectangles) {
    KitTestApp kit;
    kit.WriteRes("layout", "scaled.xml", kBoxesLayout);
    SHostWnd host(L"LAYOUT:scaled");
    ASSERT_NE(host.Create(), nullptr);
    for (int scale : kScales) {
        SCOPED_TRACE(scale);
        host.GetRoot()->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
        cairo_surface_t* s = host.RenderBackBuffer();
        ASSERT_NE(s, nullptr);
        const int font = Px(12, scale);
        const int adv = (font + 1) / 2;
        const int lineH = static_cast<int>(std::lround(font * 1.25));

        const CRect one = host.FindChildByName(L"one")->GetWindowRect();
        EXPECT_EQ(one, CRect(Px(10, scale), Px(10, scale), Px(130, scale), Px(30, scale)));
        const CRect red = InkBounds(s, kEverywhere, [](uint32_t p) { return p == 0xFFFF0000u; });
        EXPECT_TRUE(Inside(red, one)) << red.left << "," << red.top << " " << red.right << "," << red.bottom;
        EXPECT_EQ(red.Height(), font);
        EXPECT_EQ(red.Width(), 4 * adv - 1);
        EXPECT_NEAR((red.left + red.right + 1) / 2.0, (one.left + one.right) / 2.0, 1.0);
        EXPECT_NEAR((red.top + red.bottom) / 2.0, (one.top + one.bottom) / 2.0, 1.0);

        const CRect multi = host.FindChildByName(L"multi")->GetWindowRect();
        const CRect blue = InkBounds(s, kEverywhere, [](uint32_t p) { return p == 0xFF0000FFu; });
        EXPECT_TRUE(Inside(blue, multi));
        EXPECT_EQ(blue.left, multi.left);
        EXPECT_EQ(blue.top, multi.top + (lineH - font) / 2);
        EXPECT_EQ(blue.Width(), 9 * adv - 1);    // "aaaa bbbb"
        EXPECT_EQ(blue.Height(), lineH + font);  // two lines
        EXPECT_EQ(SBitmap::GetPixel(s, multi.left + 4 * adv + 1, blue.top + 1), kWhite);  // the space
    }
}

TEST(SStaticPaintTest, ChineseTextWithPangoInksInsideItsRectangleAtEveryScale) {
    KitTestApp kit;
    auto pango = std::make_shared<SPangoTextMeasurer>();
    kit.app().SetTextMeasurer(pango);
    kit.WriteRes("layout", "cjk.xml",
                 "<SOUI name='cjk' width='400' height='300'>"
                 "<root colorBkgnd='#FFFFFF'>"
                 "<text name='line' pos='10,10' size='-1,-1' colorText='#000000'>批量转换文件</text>"
                 "<text name='para' pos='10,60' size='90,-1' colorText='#000000' multiLines='1'>"
                 "正在转换，请勿关闭窗口。转换完成后文件保存在输出目录</text>"
                 "</root>"
                 "</SOUI>");
    SHostWnd host(L"LAYOUT:cjk");
    ASSERT_NE(host.Create(), nullptr);
    int lastInkHeight = 0;
    int width100 = 0;
    for (int scale : kScales) {
        SCOPED_TRACE(scale);
        host.GetRoot()->SSendMessage(UM_SETSCALE, static_cast<WPARAM>(scale));
        cairo_surface_t* s = host.RenderBackBuffer();
        ASSERT_NE(s, nullptr);
        const SWindow* line = host.FindChildByName(L"line");
        const SWindow* para = host.FindChildByName(L"para");
        const CRect rcLine = line->GetWindowRect();
        const CRect rcPara = para->GetWindowRect();
        ASSERT_LE(rcLine.bottom, rcPara.top);
        const auto dark = [](uint32_t p) { return (p & 0xFF) < 0xF0; };
        // Split at the gap between the labels: every dark pixel belongs to one of them.
        const CRect inkLine = InkBounds(s, CRect(0, 0, kEverywhere.right, rcPara.top), dark);
        const CRect inkPara = InkBounds(s, CRect(0, rcPara.top, kEverywhere.right, kEverywhere.bottom), dark);
        EXPECT_TRUE(Inside(inkLine, rcLine));
        EXPECT_TRUE(Inside(inkPara, rcPara));
        EXPECT_GT(inkLine.Height(), lastInkHeight);  // grows with the scale
        lastInkHeight = inkLine.Height();
        EXPECT_GE(inkLine.Height(), Px(12, scale) * 3 / 4);
        // The paragraph wraps to its width: several lines, each within it.
        const int lines = rcPara.Height() / pango->LineHeight(line->GetFontPx());
        EXPECT_GE(lines, 3);
        EXPECT_GT(inkPara.Height(), (lines - 1) * pango->LineHeight(line->GetFontPx()));
        // Grey antialiasing: black on white stays grey, no coloured fringes.
        for (int y = inkLine.top; y < inkLine.bottom; ++y) {
            for (int x = inkLine.left; x < inkLine.right; ++x) {
                const uint32_t p = SBitmap::GetPixel(s, x, y);
                ASSERT_TRUE((p & 0xFF) == (p >> 8 & 0xFF) && (p & 0xFF) == (p >> 16 & 0xFF)) << x << "," << y;
            }
        }
        if (scale == 100) width100 = rcLine.Width();
        if (scale == 200) {
            EXPECT_NEAR(rcLine.Width(), 2 * width100, 2);
        }
    }
}
