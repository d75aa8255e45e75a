/*
 * Draws a four-pixel picture through SSkinImgList and reads pixels back to check what a tint does
 * to it. Source makes the picture, Draw paints the skin at the same size, and Near compares
 * channel by channel with a small tolerance. Pixels are compared as alpha, red, green, blue from
 * the top byte down, with colour not multiplied by alpha.
 */
#include <gtest/gtest.h>

#include "SBitmap.h"
#include "SFixedTextMeasurer.h"
#include "SNamedColor.h"
#include "SRenderTarget.h"
#include "SSkinImgList.h"

using namespace SOUI;

namespace {

// Four 1 x 1 columns: opaque white, opaque mid grey, white at half alpha, transparent.
SBitmapPtr Source() {
    SBitmapPtr bmp = SBitmap::Create(4, 1);
    SFixedTextMeasurer m;
    SRenderTarget rt(bmp.get(), &m);
    rt.FillRect(CRect(0, 0, 1, 1), RGBA(0xFF, 0xFF, 0xFF, 0xFF));
    rt.FillRect(CRect(1, 0, 2, 1), RGBA(0x80, 0x80, 0x80, 0xFF));
    rt.FillRect(CRect(2, 0, 3, 1), RGBA(0xFF, 0xFF, 0xFF, 0x80));
    return bmp;
}

// The skin drawn 1:1 onto a transparent bitmap.
SBitmapPtr Draw(const SSkinImgList& skin) {
    SBitmapPtr out = SBitmap::Create(4, 1);
    SFixedTextMeasurer m;
    {
        // The inner block destroys the render target before the flush, so drawing through it has
        // ended before callers read the pixels directly.
        SRenderTarget rt(out.get(), &m);
        skin.DrawByIndex(rt, CRect(0, 0, 4, 1), 0);
    }
    cairo_surface_flush(out.get());
    return out;
}

bool Near(uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 32; shift += 8) {
        // Both channels become int before the subtraction, because an unsigned difference would
        // wrap: 0x7F against 0x80 has to give -1, which is within the limit of 2.
        const int d = static_cast<int>(got >> shift & 0xFF) - static_cast<int>(want >> shift & 0xFF);
        if (d < -2 || d > 2) return false;
    }
    return true;
}

}  // namespace

TEST(SkinColorizePaintTest, TintMultipliesColourAndKeepsAlpha) {
    struct Case {
        const wchar_t* colorize;
        uint32_t white;
        uint32_t grey;
        uint32_t halfWhite;
    };
    // The strings carry an optional alpha pair at the end, the expected pixels carry alpha first.
    // In the last case the tint weighs 128/255, so the red of white falls to 255 * 127/255 = 127,
    // or 0x7F, while blue stays 0xFF.
    const Case cases[] = {
        {L"#FF8000", 0xFFFF8000u, 0xFF804000u, 0x80FF8000u},
        {L"#00FF00FF", 0xFF00FF00u, 0xFF008000u, 0x8000FF00u},
        // Half-strength tint: halfway between the picture and the full tint.
        {L"#0000FF80", 0xFF7F7FFFu, 0xFF404080u, 0x807F7FFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.colorize)));
        SSkinImgList skin;
        skin.SetImage(Source());
        ASSERT_EQ(skin.SetAttribute(L"colorize", c.colorize), S_OK);
        SBitmapPtr out = Draw(skin);
        EXPECT_PRED2(Near, SBitmap::GetPixel(out.get(), 0, 0), c.white);
        EXPECT_PRED2(Near, SBitmap::GetPixel(out.get(), 1, 0), c.grey);
        EXPECT_PRED2(Near, SBitmap::GetPixel(out.get(), 2, 0), c.halfWhite);
        // Alpha alone is compared, since a fully transparent pixel shows no colour.
        EXPECT_EQ(SBitmap::GetPixel(out.get(), 3, 0) >> 24, 0u);
    }
}

TEST(SkinColorizePaintTest, UntintedAndResetShowTheOriginal) {
    SSkinImgList skin;
    skin.SetImage(Source());
    cairo_surface_t* original = skin.GetImage();
    EXPECT_EQ(skin.GetColorize(), CR_INVALID);
    skin.SetColorize(RGBA(0xFF, 0, 0, 0xFF));
    EXPECT_NE(skin.GetImage(), original);
    EXPECT_EQ(SBitmap::GetPixel(original, 0, 0), 0xFFFFFFFFu);  // the decoded picture is left alone
    EXPECT_PRED2(Near, SBitmap::GetPixel(Draw(skin).get(), 0, 0), 0xFFFF0000u);
    skin.SetColorize(CR_INVALID);
    // Getting the same pointer back shows that the untinted surface was kept while the tint was
    // set.
    EXPECT_EQ(skin.GetImage(), original);
    EXPECT_EQ(SBitmap::GetPixel(Draw(skin).get(), 1, 0), 0xFF808080u);
}

TEST(SkinColorizePaintTest, BadColourIsRefused) {
    SSkinImgList skin;
    EXPECT_EQ(skin.SetAttribute(L"colorize", L"nocolour"), E_FAIL);
    EXPECT_EQ(skin.GetColorize(), CR_INVALID);
}
