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
#include "TestOutput.h"
#include "Utf.h"

using namespace SOUI;
using paint_test::InkBounds;
using testing_support::KitTestApp;

namespace {

constexpr int kScales[] = {100, 125, 150, 200};
using paint_test::kWhite;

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

TEST(SStaticPaintTest, NamesTooLongForTheirCellEndWithAnEllipsisInsideIt) {
    KitTestApp kit;
    auto pango = std::make_shared<SPangoTextMeasurer>();
    kit.app().SetTextMeasurer(pango);
    const int px = 12;  // the default font at 100 %
    const int cell = 160;
    const std::wstring longName = L"二〇二六年度批量转换任务的输出报告（最终版本）.pdf";
    const std::wstring path = L"/home/用户/文档/很长的文件夹名称/报告.pdf";
    const int pathFit = pango->MeasureFitLine(path, px, cell, SEllipsis::Path).cx;
    // Rows 30 px apart: a long name with "dotted", a short one with and without "ellipsis",
    // a long path with "dotted='path'" and, right-aligned where that path ends, its file name.
    const std::string xml =
        "<SOUI name='cells' width='260' height='170'><root colorBkgnd='#FFFFFF'>"
        "<text name='long' pos='10,10' size='160,24' dotted='1' colorText='#000000'>" +
        win32::EncodeUtf8(longName) +
        "</text>"
        "<text pos='175,10' size='60,24' colorText='#000000'>12</text>"
        "<text pos='10,40' size='160,24' ellipsis='end' colorText='#000000'>报告.pdf</text>"
        "<text pos='10,70' size='160,24' colorText='#000000'>报告.pdf</text>"
        "<text pos='10,100' size='160,24' dotted='path' colorText='#000000'>" +
        win32::EncodeUtf8(path) +
        "</text>"
        "<text pos='10,130' size='" + std::to_string(pathFit) +
        ",24' align='right' colorText='#000000'>/报告.pdf</text>"
        "</root></SOUI>";
    kit.WriteRes("layout", "cells.xml", xml);
    SHostWnd host(L"LAYOUT:cells");
    ASSERT_NE(host.Create(), nullptr);
    cairo_surface_t* s = host.RenderBackBuffer();
    ASSERT_NE(s, nullptr);
    std::string error;
    EXPECT_TRUE(host.SaveToPng(SStringW(testing_support::TestOutputPath("SStaticEllipsisPaintTest.png").wstring()),
                               &error))
        << error;
    const auto dark = [](uint32_t p) { return (p & 0xFF) < 0xF0; };
    const auto row = [](int top) { return CRect(0, top, 260, top + 24); };

    // The long name stays in its cell and uses it up to the ellipsis.
    const int fit = pango->MeasureFitLine(longName, px, cell, SEllipsis::End).cx;
    ASSERT_LE(fit, cell);
    const CRect ink = InkBounds(s, CRect(0, 10, 175, 34), dark);
    EXPECT_LE(ink.right, 10 + cell);
    EXPECT_GE(ink.right, 10 + fit - px);
    // Its last glyph is the ellipsis: three dots, low ink, where a CJK glyph fills the line.
    // (Pango pads the ellipsis to the full width, so the ink ends before the measured line.)
    const int dots = pango->MeasureLine(L"\u2026", px).cx;
    const CRect end = InkBounds(s, CRect(ink.right - dots + 1, 10, ink.right, 34), dark);
    EXPECT_LE(end.Height(), px / 3) << end.top << ".." << end.bottom;
    int groups = 0;
    bool inGroup = false;
    for (int x = ink.right - dots + 1; x < ink.right; ++x) {
        bool any = false;
        for (int y = 10; y < 34; ++y) any = any || (SBitmap::GetPixel(s, x, y) & 0xFF) < 0xC0;
        if (any && !inGroup) ++groups;
        inGroup = any;
    }
    EXPECT_EQ(groups, 3);
    const CRect full = InkBounds(s, CRect(ink.right - dots - px, 10, ink.right - dots, 34), dark);
    EXPECT_GT(full.Height(), px / 2);  // the glyph before it is a whole one

    // A name that fits shows whole: the same pixels as without the attribute.
    int same = 0;
    for (int y = 40; y < 64; ++y) {
        for (int x = 10; x < 10 + cell; ++x) {
            ASSERT_EQ(SBitmap::GetPixel(s, x, y), SBitmap::GetPixel(s, x, y + 30)) << x << "," << y;
            same += dark(SBitmap::GetPixel(s, x, y)) ? 1 : 0;
        }
    }
    EXPECT_GT(same, 20);

    // The path keeps its file name: its end looks like the name drawn alone.
    EXPECT_LE(InkBounds(s, row(100), dark).right, 10 + cell);
    const int tail = pango->MeasureLine(L"/报告.pdf", px).cx;
    int compared = 0;
    for (int y = 100; y < 124; ++y) {
        for (int x = 10 + pathFit - tail + 2; x < 10 + pathFit; ++x) {
            ASSERT_EQ(SBitmap::GetPixel(s, x, y), SBitmap::GetPixel(s, x, y + 30)) << x << "," << y;
            compared += dark(SBitmap::GetPixel(s, x, y)) ? 1 : 0;
        }
    }
    EXPECT_GT(compared, 20);
    EXPECT_GT(InkBounds(s, CRect(0, 100, 10 + pathFit - tail, 124), dark).Width(), px);  // folders before it
}
