/*
 * Checks how Bitmap hands out its pixels through LockBits and UnlockBits: which sizes, formats and
 * rectangles it takes, how straight and premultiplied views relate, and what a lock writes back.
 * Each lock fills a BitmapData, the At helper reaches pixels through it, and UnlockBits has to
 * come before the same bitmap can be locked again.
 */
#include "GdiPlus.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace Gdiplus;

namespace {

// Coordinates count from the corner of the locked rectangle and are not range-checked. Stride is
// in bytes: with a Stride of 12, pixel (2, 1) lies at byte 1 * 12 + 2 * 4 = 20.
uint32_t& At(const BitmapData& data, int x, int y) {
    return *reinterpret_cast<uint32_t*>(static_cast<unsigned char*>(data.Scan0) + y * data.Stride + x * 4);
}

}  // namespace

TEST(GdiPlusTest, BadSizesAndFormatsGiveNoBitmap) {
    const struct {
        INT w, h;
        PixelFormat format;
    } kCases[] = {{0, 5, PixelFormat32bppARGB}, {5, -1, PixelFormat32bppARGB}, {5, 5, 0x21808}};
    for (const auto& c : kCases) {
        Bitmap bmp(c.w, c.h, c.format);
        EXPECT_EQ(bmp.GetLastStatus(), InvalidParameter);
        EXPECT_EQ(bmp.GetWidth(), 0u);
        BitmapData data;
        EXPECT_NE(bmp.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), Ok);
    }
}

TEST(GdiPlusTest, ANewBitmapIsTransparentAndLocksOnceAtATime) {
    Bitmap bmp(3, 2, PixelFormat32bppARGB);
    ASSERT_EQ(bmp.GetLastStatus(), Ok);
    EXPECT_EQ(bmp.GetWidth(), 3u);
    EXPECT_EQ(bmp.GetHeight(), 2u);
    BitmapData data;
    ASSERT_EQ(bmp.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppPARGB, &data), Ok);
    EXPECT_EQ(data.Stride, 12);
    EXPECT_EQ(At(data, 2, 1), 0u);
    BitmapData second;
    EXPECT_EQ(bmp.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppPARGB, &second), WrongState);
    EXPECT_EQ(bmp.UnlockBits(&data), Ok);
    EXPECT_EQ(bmp.UnlockBits(&data), WrongState);
    // Covers columns 2 and 3 of a bitmap 3 wide, so it is refused, not clipped. The bitmap is
    // unlocked by now, which keeps WrongState out of the picture.
    const Rect outside(2, 0, 2, 1);
    EXPECT_EQ(bmp.LockBits(&outside, ImageLockModeRead, PixelFormat32bppPARGB, &data), InvalidParameter);
}

TEST(GdiPlusTest, StraightAndPremultipliedLocksSeeTheSamePixels) {
    // Written straight, read premultiplied and back: half-transparent red stays red.
    const struct {
        uint32_t straight;
        // Each colour channel times alpha / 255: for 0x4000FF80, alpha 64 turns 255 into 64 (0x40)
        // and 128 into about 32 (0x20).
        uint32_t premultiplied;
    } kCases[] = {{0xFFFF0000u, 0xFFFF0000u}, {0x80FF0000u, 0x80800000u}, {0x00123456u, 0x00000000u},
                  {0x4000FF80u, 0x40004020u}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.straight);
        Bitmap bmp(2, 2, PixelFormat32bppARGB);
        const Rect one(1, 1, 1, 1);
        BitmapData data;
        ASSERT_EQ(bmp.LockBits(&one, ImageLockModeWrite, PixelFormat32bppARGB, &data), Ok);
        // (0, 0) of this one-pixel lock is (1, 1) of the bitmap, where the full locks below look
        // for it.
        At(data, 0, 0) = c.straight;
        ASSERT_EQ(bmp.UnlockBits(&data), Ok);
        ASSERT_EQ(bmp.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppPARGB, &data), Ok);
        EXPECT_EQ(At(data, 1, 1), c.premultiplied);
        EXPECT_EQ(At(data, 0, 0), 0u);
        ASSERT_EQ(bmp.UnlockBits(&data), Ok);
        ASSERT_EQ(bmp.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), Ok);
        // At alpha 0 the premultiplied form keeps no colour, so the straight value is not required
        // to come back.
        if (c.straight >> 24 != 0) {
            EXPECT_EQ(At(data, 1, 1), c.straight);
        }
        ASSERT_EQ(bmp.UnlockBits(&data), Ok);
    }
}

TEST(GdiPlusTest, AReadOnlyLockChangesNothing) {
    Bitmap bmp(1, 1, PixelFormat32bppARGB);
    BitmapData data;
    ASSERT_EQ(bmp.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppPARGB, &data), Ok);
    // Scribbles on the buffer of a read lock; the next lock must still see 0, so unlocking may not
    // copy it back.
    At(data, 0, 0) = 0xFF00FF00u;
    ASSERT_EQ(bmp.UnlockBits(&data), Ok);
    ASSERT_EQ(bmp.LockBits(nullptr, ImageLockModeRead, PixelFormat32bppPARGB, &data), Ok);
    EXPECT_EQ(At(data, 0, 0), 0u);
    EXPECT_EQ(bmp.UnlockBits(&data), Ok);
}
