/*
 * Checks the conversions between kit bitmaps and GDI+ bitmaps, and the circular crop, by painting
 * known colours, sending them through and reading pixels back. The tests give and compare colours
 * as straight 0xAARRGGBB, while the kit bitmap's surface stores them premultiplied, so the helpers
 * below convert on the way in and GetPixel on the way out. The crop tests run a filled bitmap
 * through the whole chain: kit to GDI+, crop, and back to the kit. They compare exactly only where
 * a pixel lies clearly inside or outside the shape, since the rim is blended.
 */
#include "BitmapHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using SOUI::SBitmap;
using SOUI::SBitmapPtr;

namespace {

// Straight 0xAARRGGBB written into a kit bitmap (premultiplied).
void Put(const SBitmapPtr& bmp, int x, int y, uint32_t argb) {
    // Cairo wants a flush before its pixels are touched directly and a mark_dirty afterwards;
    // without them it may work from stale contents.
    cairo_surface_flush(bmp.get());
    const uint32_t a = argb >> 24;
    // Scales a channel by alpha, rounding to nearest. For 0x80FF0000 alpha is 128, so red becomes
    // (255 * 128 + 127) / 255 = 128 and the stored word is 0x80800000.
    const auto mul = [a](uint32_t c) { return (c * a + 127) / 255; };
    const uint32_t pre = (a << 24) | mul((argb >> 16) & 0xFF) << 16 | mul((argb >> 8) & 0xFF) << 8 | mul(argb & 0xFF);
    unsigned char* data = cairo_image_surface_get_data(bmp.get());
    *reinterpret_cast<uint32_t*>(data + y * cairo_image_surface_get_stride(bmp.get()) + x * 4) = pre;
    cairo_surface_mark_dirty(bmp.get());
}

SBitmapPtr Filled(int w, int h, uint32_t argb) {
    SBitmapPtr bmp = SBitmap::Create(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) Put(bmp, x, y, argb);
    }
    return bmp;
}

// No step is checked here: a null from one conversion passes through the next as null, so the
// callers' ASSERT_NE on the result covers the chain.
SBitmapPtr Cropped(const SBitmapPtr& src) {
    const std::unique_ptr<Gdiplus::Bitmap> plain = SOUI::SouiBitmapToGdiplus(src);
    const std::unique_ptr<Gdiplus::Bitmap> round = SOUI::CropToCircle(plain.get());
    return SOUI::GdiplusBitmapToSoui(round.get());
}

uint32_t Alpha(const SBitmapPtr& bmp, int x, int y) { return SBitmap::GetPixel(bmp.get(), x, y) >> 24; }

}  // namespace

TEST(BitmapHelpersTest, NullInGivesNullOut) {
    EXPECT_EQ(SOUI::SouiBitmapToGdiplus(nullptr), nullptr);
    EXPECT_EQ(SOUI::GdiplusBitmapToSoui(nullptr), nullptr);
    EXPECT_EQ(SOUI::CropToCircle(nullptr), nullptr);
}

TEST(BitmapHelpersTest, ARoundTripKeepsSizeAndColours) {
    SBitmapPtr src = SBitmap::Create(5, 3);
    const uint32_t kColours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF123456u, 0x80FF0000u, 0x00000000u};
    // Six colours fill the top row of five and the first pixel of the second row: index 4, the
    // half-transparent red, lands at (4, 0) and index 5 at (0, 1).
    for (int i = 0; i < 6; ++i) Put(src, i % 5, i / 5, kColours[i]);
    const std::unique_ptr<Gdiplus::Bitmap> gdip = SOUI::SouiBitmapToGdiplus(src);
    ASSERT_NE(gdip, nullptr);
    EXPECT_EQ(gdip->GetWidth(), 5u);
    EXPECT_EQ(gdip->GetHeight(), 3u);
    EXPECT_EQ(gdip->GetPixelFormat(), Gdiplus::PixelFormat32bppARGB);
    const SBitmapPtr back = SOUI::GdiplusBitmapToSoui(gdip.get());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(back.get()), 5);
    EXPECT_EQ(cairo_image_surface_get_height(back.get()), 3);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // Half-transparent pixels keep their colour too: nothing is premultiplied twice.
        EXPECT_EQ(SBitmap::GetPixel(back.get(), i % 5, i / 5), SBitmap::GetPixel(src.get(), i % 5, i / 5));
    }
    EXPECT_EQ(SBitmap::GetPixel(src.get(), 4, 0), 0x80FF0000u);  // the input is unchanged
}

TEST(BitmapHelpersTest, TheCircleKeepsTheCentreAndClearsTheCorners) {
    const SBitmapPtr round = Cropped(Filled(32, 32, 0xFF3366CCu));
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(SBitmap::GetPixel(round.get(), 16, 16), 0xFF3366CCu);
    EXPECT_EQ(SBitmap::GetPixel(round.get(), 16, 1), 0xFF3366CCu);
    // The pixel (3, 3) is no corner but is still outside: its centre is 12.5 from the middle on
    // both axes, about 17.7 away, against a radius of 16.
    for (const auto& corner : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {3, 3}}) {
        SCOPED_TRACE(corner.first * 100 + corner.second);
        EXPECT_EQ(SBitmap::GetPixel(round.get(), corner.first, corner.second), 0u);
    }
    // The rim is anti-aliased: somewhere between in and out the alpha is partial.
    bool partial = false;
    // In row 5 the circle's left edge crosses at about x = 4, so the scan over the left half must
    // meet a partly covered pixel.
    for (int x = 0; x < 16; ++x) partial = partial || (Alpha(round, x, 5) > 0 && Alpha(round, x, 5) < 255);
    EXPECT_TRUE(partial);
}

TEST(BitmapHelpersTest, AWideCropIsTheInscribedEllipse) {
    const SBitmapPtr round = Cropped(Filled(40, 20, 0xFF00A000u));
    ASSERT_NE(round, nullptr);
    ASSERT_EQ(cairo_image_surface_get_width(round.get()), 40);
    ASSERT_EQ(cairo_image_surface_get_height(round.get()), 20);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 40; ++x) {
            // Pixel centre against the ellipse with semi-axes 20 and 10.
            const double dx = (x + 0.5 - 20) / 20;
            const double dy = (y + 0.5 - 10) / 10;
            const double r = std::sqrt(dx * dx + dy * dy);
            SCOPED_TRACE(testing::Message() << x << "," << y);
            // Pixels with r from 0.85 to 1.15 are left unchecked because the rim is blended there.
            if (r < 0.85) { EXPECT_EQ(SBitmap::GetPixel(round.get(), x, y), 0xFF00A000u); }
            if (r > 1.15) { EXPECT_EQ(Alpha(round, x, y), 0u); }
        }
    }
    // This pixel has r of about 0.98, inside the unchecked band, so it needs its own check; the
    // same goes for (20, 0) at 0.95.
    EXPECT_GT(Alpha(round, 0, 10), 0u) << "the ellipse reaches the ends of the long axis";
    EXPECT_GT(Alpha(round, 20, 0), 0u);
}
