#include "SRenderTarget.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include "PaintTestPixels.h"
#include "SBitmap.h"
#include "SFixedTextMeasurer.h"
#include "SNamedColor.h"
#include "SPangoTextMeasurer.h"

using namespace SOUI;

namespace {

using paint_test::kRed;
constexpr COLORREF kBlue = RGBA(0, 0, 0xFF, 0xFF);
constexpr uint32_t kRedPx = 0xFFFF0000;
constexpr uint32_t kBluePx = 0xFF0000FF;

// Pixels with any ink (alpha) inside and outside `rc`.
struct Ink {
    int inside = 0;
    int outside = 0;
};
Ink CountInk(cairo_surface_t* s, const CRect& rc) {
    Ink ink;
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y) {
        for (int x = 0; x < cairo_image_surface_get_width(s); ++x) {
            if ((SBitmap::GetPixel(s, x, y) >> 24) == 0) continue;
            (rc.PtInRect(CPoint(x, y)) ? ink.inside : ink.outside)++;
        }
    }
    return ink;
}

// A picture of side-by-side one-pixel columns.
SBitmapPtr Columns(const std::vector<COLORREF>& colors) {
    SBitmapPtr bmp = SBitmap::Create(static_cast<int>(colors.size()), 1);
    SFixedTextMeasurer m;
    SRenderTarget rt(bmp.get(), &m);
    for (size_t i = 0; i < colors.size(); ++i) rt.FillRect(CRect(static_cast<int>(i), 0, static_cast<int>(i) + 1, 1), colors[i]);
    cairo_surface_flush(bmp.get());
    return bmp;
}

class RenderTargetTest : public ::testing::Test {
protected:
    RenderTargetTest() : bmp(SBitmap::Create(40, 30)), rt(bmp.get(), &measurer) {}
    uint32_t Px(int x, int y) {
        cairo_surface_flush(bmp.get());
        return SBitmap::GetPixel(bmp.get(), x, y);
    }
    SFixedTextMeasurer measurer;
    SBitmapPtr bmp;
    SRenderTarget rt;
};

}  // namespace

TEST_F(RenderTargetTest, ClipsNarrowFillsAndPopRestoresThem) {
    rt.PushClipRect(CRect(10, 10, 20, 20));
    rt.PushClipRect(CRect(15, 0, 40, 30));  // narrows to 15..20
    rt.FillRect(CRect(0, 0, 40, 30), kRed);
    rt.PopClip();
    EXPECT_EQ(Px(16, 12), kRedPx);
    EXPECT_EQ(Px(12, 12), 0u);
    EXPECT_EQ(Px(25, 12), 0u);
    rt.FillRect(CRect(0, 0, 40, 30), kBlue);
    rt.PopClip();
    rt.PopClip();  // one too many is ignored
    EXPECT_EQ(rt.GetClipDepth(), 0);
    EXPECT_EQ(Px(12, 12), kBluePx);
    EXPECT_EQ(Px(5, 5), 0u);
}

TEST_F(RenderTargetTest, EllipseAndRoundRectClipsLeaveTheCornersEmpty) {
    rt.PushClipEllipse(CRect(0, 0, 20, 20));
    rt.FillRect(CRect(0, 0, 40, 30), kRed);
    rt.PopClip();
    rt.PushClipRoundRect(CRect(20, 0, 40, 20), 6);
    rt.FillRect(CRect(0, 0, 40, 30), kBlue);
    rt.PopClip();
    EXPECT_EQ(Px(10, 10), kRedPx);
    EXPECT_EQ(Px(1, 1), 0u);
    EXPECT_EQ(Px(18, 18), 0u);
    EXPECT_EQ(Px(30, 10), kBluePx);
    EXPECT_EQ(Px(20, 0), 0u);
    EXPECT_EQ(Px(30, 1), kBluePx);  // straight edge away from the corners
    EXPECT_EQ(Px(30, 25), 0u);
}

TEST_F(RenderTargetTest, FrameIsDrawnInsideTheRectangle) {
    rt.DrawRect(CRect(5, 5, 15, 15), kRed, 2);
    EXPECT_EQ(Px(5, 5), kRedPx);
    EXPECT_EQ(Px(6, 10), kRedPx);
    EXPECT_EQ(Px(14, 14), kRedPx);
    EXPECT_EQ(Px(7, 7), 0u);
    EXPECT_EQ(Px(15, 15), 0u);
}

TEST_F(RenderTargetTest, BitmapsStretchTileOrKeepTheirSize) {
    SBitmapPtr two = Columns({kRed, kBlue});
    rt.DrawBitmap(two.get(), CRect(0, 0, 20, 10), CRect(), SExpandMode::Stretch, 0xFF, SFilterLevel::None);
    EXPECT_EQ(Px(0, 5), kRedPx);
    EXPECT_EQ(Px(9, 5), kRedPx);
    EXPECT_EQ(Px(10, 5), kBluePx);
    EXPECT_EQ(Px(19, 9), kBluePx);
    EXPECT_EQ(Px(20, 5), 0u);

    rt.DrawBitmap(two.get(), CRect(0, 20, 7, 21), CRect(), SExpandMode::Tile);
    EXPECT_EQ(Px(0, 20), kRedPx);
    EXPECT_EQ(Px(1, 20), kBluePx);
    EXPECT_EQ(Px(4, 20), kRedPx);
    EXPECT_EQ(Px(6, 20), kRedPx);
    EXPECT_EQ(Px(7, 20), 0u);

    // Only the blue column of the source, at its own size.
    rt.DrawBitmap(two.get(), CRect(30, 25, 40, 30), CRect(1, 0, 2, 1), SExpandMode::NoStretch);
    EXPECT_EQ(Px(30, 25), kBluePx);
    EXPECT_EQ(Px(31, 25), 0u);
    EXPECT_EQ(Px(30, 26), 0u);
}

TEST_F(RenderTargetTest, AStretchedPartTakesNoColourFromItsNeighbours) {
    // A skin frame between two others, smoothed as skins are.
    SBitmapPtr three = Columns({kRed, kBlue, kRed});
    rt.DrawBitmap(three.get(), CRect(0, 0, 40, 10), CRect(1, 0, 2, 1), SExpandMode::Stretch);
    for (int x : {0, 1, 20, 38, 39}) EXPECT_EQ(Px(x, 5), kBluePx) << x;
}

TEST_F(RenderTargetTest, NineGridKeepsBordersAndStretchesTheMiddle) {
    SBitmapPtr three = Columns({kRed, kBlue, kRed});
    rt.DrawBitmap9(three.get(), CRect(0, 0, 30, 1), CRect(0, 0, 3, 1), CRect(1, 0, 1, 0), SExpandMode::Stretch, 0xFF,
                   SFilterLevel::None);
    EXPECT_EQ(Px(0, 0), kRedPx);
    EXPECT_EQ(Px(1, 0), kBluePx);
    EXPECT_EQ(Px(28, 0), kBluePx);
    EXPECT_EQ(Px(29, 0), kRedPx);
}

TEST_F(RenderTargetTest, AlphaBlendsTheBitmap) {
    SBitmapPtr one = Columns({kRed});
    rt.FillRect(CRect(0, 0, 40, 30), RGBA(0xFF, 0xFF, 0xFF, 0xFF));
    rt.DrawBitmap(one.get(), CRect(0, 0, 10, 10), CRect(), SExpandMode::Stretch, 0x80);
    const uint32_t px = Px(5, 5);
    EXPECT_EQ(px >> 16 & 0xFF, 0xFFu);
    EXPECT_NEAR(static_cast<int>(px >> 8 & 0xFF), 0x7F, 2);
}

TEST_F(RenderTargetTest, TextIsMeasuredPlacedAndCutWithAnEllipsis) {
    // Fixed metrics at 10 px: narrow advance 5, wide 10, line 13.
    CRect calc(3, 4, 3, 4);
    EXPECT_EQ(rt.DrawText(L"ab中", &calc, DT_CALCRECT | DT_SINGLELINE, 10, kRed), 13);
    EXPECT_EQ(calc, CRect(3, 4, 23, 17));
    EXPECT_EQ(Px(5, 10), 0u);  // measuring draws nothing

    struct Case {
        UINT format;
        int inkLeft;
        int inkRight;
    };
    const Case cases[] = {{DT_LEFT, 0, 9}, {DT_CENTER, 15, 24}, {DT_RIGHT, 30, 39}};
    for (const Case& c : cases) {
        SBitmapPtr b = SBitmap::Create(40, 30);
        SRenderTarget t(b.get(), &measurer);
        CRect rc(0, 0, 40, 30);
        t.DrawText(L"ab", &rc, c.format | DT_VCENTER | DT_SINGLELINE, 10, kRed);
        cairo_surface_flush(b.get());
        EXPECT_EQ(CountInk(b.get(), CRect(c.inkLeft, 8, c.inkRight + 1, 23)).outside, 0) << c.format;
        EXPECT_EQ(SBitmap::GetPixel(b.get(), c.inkLeft, 15), kRedPx) << c.format;
    }

    EXPECT_EQ(rt.EllipsizeToWidth(L"abcdefgh", 20, 10), SStringW(L"abc\u2026"));
    EXPECT_EQ(rt.EllipsizeToWidth(L"abcd", 20, 10), SStringW(L"abcd"));
    CRect rc(0, 0, 22, 13);
    rt.DrawText(L"abcdefgh", &rc, DT_END_ELLIPSIS | DT_SINGLELINE, 10, kRed);
    // "abc…" takes 20 px; nothing spills past the rectangle.
    EXPECT_EQ(CountInk(bmp.get(), CRect(0, 0, 20, 13)).outside, 0);
}

TEST_F(RenderTargetTest, TextIsClippedToItsRectangle) {
    CRect rc(0, 0, 12, 13);
    rt.DrawText(L"abcdefgh", &rc, DT_SINGLELINE, 10, kRed);
    const Ink ink = CountInk(bmp.get(), rc);
    EXPECT_GT(ink.inside, 0);
    EXPECT_EQ(ink.outside, 0);
}

namespace {

// The bounding box of the pixels with any ink (alpha) in `area`.
CRect InkBounds(cairo_surface_t* s, const CRect& area) {
    return paint_test::InkBounds(s, area, [](uint32_t p) { return (p >> 24) != 0; });
}

// Text drawn on a fresh 60 x 60 picture with the fixed measurer at 10 px (narrow 5, wide 10,
// line 13; boxes are glyph advance - 1 wide and 10 high, 1 px below the line top).
SBitmapPtr DrawFixed(const SStringW& text, const CRect& rc, UINT format) {
    SBitmapPtr b = SBitmap::Create(60, 60);
    SFixedTextMeasurer m;
    SRenderTarget t(b.get(), &m);
    CRect r = rc;
    t.DrawText(text, &r, format, 10, kRed);
    cairo_surface_flush(b.get());
    return b;
}

}  // namespace

TEST_F(RenderTargetTest, CalcRectGivesTheExtentOfBrokenAndWrappedLines) {
    const struct {
        const wchar_t* text;
        UINT format;
        int width;
        CSize want;
    } kCases[] = {
        {L"ab\ncd", 0, 40, CSize(10, 26)},
        {L"ab\r\nabcd", 0, 40, CSize(20, 26)},
        {L"ab\ncd", DT_SINGLELINE, 40, CSize(25, 13)},  // one line: the line feed is a space
        {L"ab\n", 0, 40, CSize(10, 13)},
        {L"", 0, 40, CSize(0, 0)},
        {L"aa bb cc", DT_WORDBREAK, 25, CSize(25, 26)},
        {L"aa bb cc", 0, 25, CSize(40, 13)},  // no DT_WORDBREAK: no wrapping
        {L"中文字符", DT_WORDBREAK, 25, CSize(20, 26)},
        {L"abcdefghij", DT_WORDBREAK, 20, CSize(20, 39)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " width " << c.width);
        CRect rc(3, 4, 3 + c.width, 50);
        EXPECT_EQ(rt.DrawText(c.text, &rc, c.format | DT_CALCRECT, 10, kRed), c.want.cy);
        EXPECT_EQ(rc, CRect(3, 4, 3 + c.want.cx, 4 + c.want.cy));
    }
    EXPECT_EQ(CountInk(bmp.get(), CRect()).outside, 0);  // measuring draws nothing
}

TEST(RenderTargetLinesTest, EachLineIsAlignedOnItsOwn) {
    // "ab" (10 px) over "abcd" (20 px) in a 40 px wide rectangle.
    const struct {
        UINT format;
        int left1;
        int left2;
    } kCases[] = {{DT_LEFT, 0, 0}, {DT_CENTER, 15, 10}, {DT_RIGHT, 30, 20}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.format);
        SBitmapPtr b = DrawFixed(L"ab\nabcd", CRect(0, 0, 40, 40), c.format);
        EXPECT_EQ(InkBounds(b.get(), CRect(0, 0, 60, 13)), CRect(c.left1, 1, c.left1 + 9, 11));
        EXPECT_EQ(InkBounds(b.get(), CRect(0, 13, 60, 26)), CRect(c.left2, 14, c.left2 + 19, 24));
        EXPECT_EQ(InkBounds(b.get(), CRect(0, 26, 60, 60)), CRect());
    }
}

TEST(RenderTargetLinesTest, WrappedLinesStayInsideTheRectangle) {
    // "aa bb" / "cc dd" / "ee" at 25 px.
    SBitmapPtr b = DrawFixed(L"aa bb cc dd ee", CRect(5, 5, 30, 50), DT_WORDBREAK);
    EXPECT_EQ(InkBounds(b.get(), CRect(0, 0, 60, 60)), CRect(5, 6, 29, 5 + 26 + 11));
    EXPECT_EQ(InkBounds(b.get(), CRect(0, 31, 60, 60)), CRect(5, 32, 14, 42));
    EXPECT_EQ(CountInk(b.get(), CRect(5, 5, 30, 50)).outside, 0);
}

TEST(RenderTargetLinesTest, BlockOfLinesIsPlacedVerticallyWhileItFits) {
    const struct {
        UINT format;
        int height;
        int inkTop;
    } kCases[] = {
        {DT_TOP, 40, 1},
        {DT_VCENTER, 40, 7 + 1},   // 26 px of lines in 40
        {DT_BOTTOM, 40, 14 + 1},
        {DT_VCENTER, 20, 1},  // taller than the rectangle: from the top
        {DT_BOTTOM, 20, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " height " << c.height);
        SBitmapPtr b = DrawFixed(L"ab\ncd", CRect(0, 0, 40, c.height), c.format);
        EXPECT_EQ(InkBounds(b.get(), CRect(0, 0, 60, 60)).top, c.inkTop);
    }
}

TEST(RenderTargetLinesTest, EllipsisEndsTheLastLineThatFitsTheHeight) {
    // "aa bb" / "cc dd" / "ee" wrap at 25 px.
    const struct {
        const wchar_t* text;
        int height;
        UINT format;
        CRect ink;
    } kCases[] = {
        // One line fits wholly: "aa b…" ends at 25, nothing below it.
        {L"aa bb cc dd ee", 20, DT_WORDBREAK | DT_END_ELLIPSIS, CRect(0, 1, 24, 11)},
        // Without the flag the second line shows, clipped at the bottom.
        {L"aa bb cc dd ee", 20, DT_WORDBREAK, CRect(0, 1, 24, 20)},
        // Two lines fit: "cc d…".
        {L"aa bb cc dd ee", 30, DT_WORDBREAK | DT_END_ELLIPSIS, CRect(0, 1, 24, 24)},
        // Everything fits: no ellipsis needed, "ee" ends at 9.
        {L"aa bb cc dd ee", 40, DT_WORDBREAK | DT_END_ELLIPSIS, CRect(0, 1, 24, 37)},
        // A rectangle lower than a line still shows the first one.
        {L"aa bb cc dd ee", 8, DT_WORDBREAK | DT_END_ELLIPSIS, CRect(0, 1, 24, 8)},
        // Unwrapped lines are each cut to the width.
        {L"abcdefgh\nab", 40, DT_END_ELLIPSIS, CRect(0, 1, 24, 24)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "height " << c.height << " format " << c.format);
        SBitmapPtr b = DrawFixed(c.text, CRect(0, 0, 25, c.height), c.format);
        EXPECT_EQ(InkBounds(b.get(), CRect(0, 0, 60, 60)), c.ink);
    }
    // The last visible line ends with the ellipsis box: "aa b…" has ink at 20..23 on line 1.
    SBitmapPtr cut = DrawFixed(L"aa bb cc dd ee", CRect(0, 0, 25, 20), DT_WORDBREAK | DT_END_ELLIPSIS);
    EXPECT_EQ(SBitmap::GetPixel(cut.get(), 21, 5), kRedPx);
    EXPECT_EQ(SBitmap::GetPixel(cut.get(), 16, 5), kRedPx);
    EXPECT_EQ(SBitmap::GetPixel(cut.get(), 19, 5), 0u);
    SFixedTextMeasurer m;
    SRenderTarget t(cut.get(), &m);
    EXPECT_EQ(t.EllipsizeToWidth(L"ab cdefgh", 20, 10), SStringW(L"ab\u2026"));  // no space before "…"
}

TEST(RenderTargetLinesTest, ShortenedLinesArePlacedByTheirShortenedWidth) {
    // Fixed 10 px: each character (and "…") is a 5 px advance with a 4 px box.
    const struct {
        const wchar_t* text;
        UINT format;
        CRect ink;
    } kCases[] = {
        // "abcde…" is 30 px: right-aligned in 32 it starts at 2, centred at 1.
        {L"abcdefghij", DT_SINGLELINE | DT_END_ELLIPSIS | DT_RIGHT, CRect(2, 1, 31, 11)},
        {L"abcdefghij", DT_SINGLELINE | DT_END_ELLIPSIS | DT_CENTER, CRect(1, 1, 30, 11)},
        // "abc…/x" is 30 px too; the name after the last "/" stays.
        {L"abcdefgh/x", DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_RIGHT, CRect(2, 1, 31, 11)},
        // Several lines: each is shortened by the same rule.
        {L"ab\nabcdefgh/x", DT_PATH_ELLIPSIS | DT_RIGHT, CRect(2, 1, 31, 24)},
        // A fitting line is not touched.
        {L"abcdef", DT_SINGLELINE | DT_PATH_ELLIPSIS | DT_RIGHT, CRect(2, 1, 31, 11)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - kCases));
        SBitmapPtr b = DrawFixed(c.text, CRect(0, 0, 32, 40), c.format);
        EXPECT_EQ(InkBounds(b.get(), CRect(0, 0, 60, 60)), c.ink);
    }
    SFixedTextMeasurer m;
    EXPECT_EQ(m.FitLine(L"abcdefgh/x", 10, 32, SEllipsis::Path), SStringW(L"abc\u2026/x"));
}

TEST(PangoTextTest, ChineseTextIsMeasuredAndInkedInsideItsRectangle) {
    SPangoTextMeasurer pango;
    const SStringW text(L"批量转换 PDF 文件");
    const CSize size = pango.MeasureLine(text, 16);
    EXPECT_GT(size.cx, 16 * 6);
    EXPECT_GE(size.cy, pango.LineHeight(16));
    EXPECT_GT(pango.MeasureLine(L"中文中文", 32).cx, pango.MeasureLine(L"中文中文", 16).cx);

    SBitmapPtr bmp = SBitmap::Create(300, 60);
    SRenderTarget rt(bmp.get(), &pango);
    CRect rc(20, 10, 20 + size.cx + 4, 10 + size.cy + 4);
    rt.DrawText(text, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE, 16, RGBA(0, 0, 0, 0xFF));
    cairo_surface_flush(bmp.get());
    const Ink ink = CountInk(bmp.get(), rc);
    EXPECT_GT(ink.inside, 100);
    EXPECT_EQ(ink.outside, 0);
}

TEST(BitmapTest, DecodesPngAndJpegAndRejectsGarbage) {
    SBitmapPtr src = Columns({kRed, kBlue});
    std::string png;
    ASSERT_TRUE(SBitmap::EncodePng(src.get(), &png));
    SBitmapPtr back = SBitmap::Decode(png);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(back.get()), 2);
    EXPECT_EQ(SBitmap::GetPixel(back.get(), 0, 0), kRedPx);
    EXPECT_EQ(SBitmap::GetPixel(back.get(), 1, 0), kBluePx);

    GdkPixbuf* pix = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 16, 16);
    gdk_pixbuf_fill(pix, 0x00FF00FF);
    gchar* jpeg = nullptr;
    gsize jpegLen = 0;
    ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pix, &jpeg, &jpegLen, "jpeg", nullptr, nullptr));
    g_object_unref(pix);
    SBitmapPtr fromJpeg = SBitmap::Decode(std::string_view(jpeg, jpegLen));
    g_free(jpeg);
    ASSERT_NE(fromJpeg, nullptr);
    const uint32_t green = SBitmap::GetPixel(fromJpeg.get(), 8, 8);
    EXPECT_EQ(green >> 24, 0xFFu);
    EXPECT_GT(green >> 8 & 0xFF, 0xF0u);
    EXPECT_LT(green >> 16 & 0xFF, 0x10u);

    std::string error;
    EXPECT_EQ(SBitmap::Decode("not a picture at all", &error), nullptr);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(SBitmap::Decode("", &error), nullptr);
    EXPECT_EQ(SBitmap::Create(0, 5), nullptr);
}
