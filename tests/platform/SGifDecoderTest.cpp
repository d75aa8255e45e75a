/*
 * Checks that SGifDecoder turns GIF bytes into frames, each a cairo bitmap with a delay in
 * milliseconds, and that its image count and its failure path cope with cut or foreign input. Most
 * inputs are built in memory by MakeGif from pairs of palette index and delay, while the last test
 * reads a GIF resource through SResProviderPE.
 */
#include "SGifDecoder.h"

#include <gtest/gtest.h>

#include "GifFixture.h"
#include "SResProviderPE.h"

using namespace SOUI;
using gif_fixture::Frame;
using gif_fixture::MakeGif;

namespace {

// GetPixel gives alpha in the top byte, so a plain RGB palette entry needs it set before the two
// can be compared: 0x0000FF becomes 0xFF0000FF.
uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

}  // namespace

TEST(SGifDecoderTest, FramesComeWithTheirPicturesAndDelays) {
    const std::string gif = MakeGif(5, 3, {Frame{0, 10}, Frame{1, 20}, Frame{2, 5}, Frame{3, 30}});
    std::vector<SGifFrame> frames;
    std::string error;
    ASSERT_TRUE(SGifDecoder::Decode(gif, &frames, &error)) << error;
    ASSERT_EQ(frames.size(), 4u);
    // The fixture takes delays in hundredths of a second, the unit GIF stores, and the decoder
    // reports milliseconds: 10 becomes 100 and 5 becomes 50.
    const int kDelays[] = {100, 200, 50, 300};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        cairo_surface_t* bmp = frames[static_cast<size_t>(i)].bitmap.get();
        ASSERT_NE(bmp, nullptr);
        EXPECT_EQ(cairo_image_surface_get_width(bmp), 5);
        EXPECT_EQ(cairo_image_surface_get_height(bmp), 3);
        // The two opposite corners of the 5 x 3 picture are read, so a frame filled only in part
        // would show.
        EXPECT_EQ(SBitmap::GetPixel(bmp, 0, 0), Opaque(gif_fixture::kPalette[i]));
        EXPECT_EQ(SBitmap::GetPixel(bmp, 4, 2), Opaque(gif_fixture::kPalette[i]));
        EXPECT_EQ(frames[static_cast<size_t>(i)].delayMs, kDelays[i]);
    }
}

TEST(SGifDecoderTest, APlayOnceGifStillHasEveryFrame) {
    std::vector<SGifFrame> frames;
    ASSERT_TRUE(SGifDecoder::Decode(MakeGif(2, 2, {Frame{0, 10}, Frame{1, 20}}, false), &frames));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(SBitmap::GetPixel(frames[1].bitmap.get(), 1, 1), Opaque(gif_fixture::kPalette[1]));
    EXPECT_EQ(frames[1].delayMs, 200);
}

TEST(SGifDecoderTest, ImagesAreCountedOnlyWhenWhole) {
    const std::string two = MakeGif(4, 4, {Frame{0, 10}, Frame{1, 10}});
    // The explicit length keeps the embedded zero bytes; without it the string would end after the
    // 8-byte signature.
    const std::string png("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
    const struct {
        const char* what;
        std::string bytes;
        int images;
    } kCases[] = {
        {"two frames", two, 2},
        {"without its trailer", two.substr(0, two.size() - 1), 2},
        {"cut inside the second image", two.substr(0, two.size() - 6), 1},
        {"header only", two.substr(0, 13), 0},
        {"empty", "", 0},
        {"a PNG", png, 0},
        {"an unknown block", std::string("GIF89a\x01\0\x01\0\0\0\0\x99", 14), 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SGifDecoder::CountImages(c.bytes), c.images);
    }
}

TEST(SGifDecoderTest, WhatIsNoGifFailsWithAReason) {
    for (const std::string& bad : {std::string(), std::string("GIF89a"), std::string("not a picture at all")}) {
        // Starts with one frame in the vector, so the check for empty shows that a failed decode
        // also clears what the caller passed in.
        std::vector<SGifFrame> frames{SGifFrame{}};
        std::string error;
        EXPECT_FALSE(SGifDecoder::Decode(bad, &frames, &error));
        EXPECT_TRUE(frames.empty());
        EXPECT_FALSE(error.empty());
    }
}

TEST(SGifDecoderTest, TheBusyAnimationResourceHasEightTenthSecondFrames) {
    SResProviderPE pe;
    std::string bytes;
    ASSERT_TRUE(pe.GetRawBuffer(L"gif", L"loading", &bytes));
    std::vector<SGifFrame> frames;
    ASSERT_TRUE(SGifDecoder::Decode(bytes, &frames));
    ASSERT_EQ(frames.size(), 8u);
    for (const SGifFrame& f : frames) {
        EXPECT_EQ(f.delayMs, 100);
        EXPECT_EQ(cairo_image_surface_get_width(f.bitmap.get()), 80);
        EXPECT_EQ(cairo_image_surface_get_height(f.bitmap.get()), 80);
    }
    EXPECT_EQ(SBitmap::GetPixel(frames[0].bitmap.get(), 0, 0), 0u);  // transparent around the dots
}
