/*
 * Checks the flat GDI+ calls on bitmaps: scaled and blended drawing, saving through an encoder and
 * the refusal of bad input. Over wraps a test's own pixel vector in a bitmap, so what Draw paints
 * can be read straight from the vector, which has to outlive the bitmap. EncoderFor finds the
 * codec whose Clsid GdipSaveImageToFile needs. Saved files are read back whole, and Le32 and Be32
 * pick numbers out of their headers.
 */
#include "GdiPlusFlat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "Utf.h"

namespace {

namespace fs = std::filesystem;
using namespace Gdiplus;

// Lets unique_ptr release a bitmap through the library that created it; a null pointer is never
// passed here.
struct BitmapDelete {
    void operator()(GpBitmap* b) const { GdipDisposeImage(b); }
};
using BitmapPtr = std::unique_ptr<GpBitmap, BitmapDelete>;

// A bitmap over `pixels` (0xAARRGGBB, rows of `width`).
BitmapPtr Over(std::vector<uint32_t>& pixels, int width, int height) {
    // EXPECT and not ASSERT, since ASSERT works only in functions returning void. A failed
    // creation is recorded and the test goes on.
    GpBitmap* b = nullptr;
    EXPECT_EQ(GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB,
                                        reinterpret_cast<BYTE*>(pixels.data()), &b),
              Ok);
    return BitmapPtr(b);
}

// Takes the top left sw by sh pixels of the source to a w by h area at (x, y), so the scale is w /
// sw by h / sh. The status is kept until the graphics object is deleted, which therefore happens
// after a failed draw too.
Status Draw(GpBitmap* target, GpBitmap* source, int x, int y, int w, int h, int sw, int sh) {
    GpGraphics* g = nullptr;
    EXPECT_EQ(GdipGetImageGraphicsContext(target, &g), Ok);
    const Status s = GdipDrawImageRectRectI(g, source, x, y, w, h, 0, 0, sw, sh, UnitPixel, nullptr, nullptr, nullptr);
    GdipDeleteGraphics(g);
    return s;
}

const ImageCodecInfo& EncoderFor(const std::wstring& mime) {
    // Filled on the first call and kept until the program ends, so the returned references stay
    // valid.
    static std::vector<ImageCodecInfo> encoders = [] {
        UINT count = 0;
        UINT size = 0;
        EXPECT_EQ(GdipGetImageEncodersSize(&count, &size), Ok);
        std::vector<ImageCodecInfo> list(count);
        EXPECT_EQ(GdipGetImageEncoders(count, size, list.data()), Ok);
        return list;
    }();
    for (const auto& e : encoders) {
        if (mime == e.MimeType) return e;
    }
    ADD_FAILURE() << "no encoder";
    return encoders.front();
}

std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// char may be signed, so without the uint8_t casts a byte from 0x80 up would spread ones over the
// higher bits. The top byte is widened to unsigned first, to keep it out of an int's sign bit.
uint32_t Le32(const std::string& b, size_t at) {
    return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
uint32_t Be32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint8_t(b[at + 1]) << 16 | uint8_t(b[at + 2]) << 8 | uint8_t(b[at + 3]);
}

int Green(uint32_t pixel) { return static_cast<int>((pixel >> 8) & 0xFF); }

TEST(GdiPlusFlatTest, ScaledDrawingIsBilinearAcrossTilesAndPastFixedPointSizes) {
    // A green ramp 20000 rows tall stretched to 40000 rows: taller than 16.16 fixed point
    // holds, so the drawing must go in tiles without seams.
    constexpr int kSourceRows = 20000;
    std::vector<uint32_t> source(2 * kSourceRows);
    for (int y = 0; y < kSourceRows; ++y) {
        // Runs from 0 in the first row to 255 in the last; the largest product, 19999 * 255, still
        // fits an int.
        const uint32_t g = static_cast<uint32_t>(y * 255 / (kSourceRows - 1));
        source[2 * y] = source[2 * y + 1] = 0xFF000000u | g << 8;
    }
    std::vector<uint32_t> out(2 * 2 * kSourceRows);
    BitmapPtr target = Over(out, 2, 2 * kSourceRows);
    BitmapPtr src = Over(source, 2, kSourceRows);
    ASSERT_EQ(Draw(target.get(), src.get(), 0, 0, 2, 2 * kSourceRows, 2, kSourceRows), Ok);
    int worst = 0;
    for (int y = 0; y < 2 * kSourceRows; ++y) {
        // Pixel centres are mapped back to the source: target row 3 falls at 1.25, so it takes
        // three quarters of row 1 and a quarter of row 2. Row 0 would fall at -0.25 and is held at
        // the edge.
        const double u = std::clamp((y + 0.5) * 0.5 - 0.5, 0.0, kSourceRows - 1.0);
        const int below = static_cast<int>(u);
        const int above = std::min(below + 1, kSourceRows - 1);
        const double want = Green(source[2 * below]) * (1 - (u - below)) + Green(source[2 * above]) * (u - below);
        worst = std::max(worst, static_cast<int>(std::abs(Green(out[2 * y]) - want) + 0.5));
        // The target starts as zeros, so a row skipped between two tiles would show here with
        // alpha 0.
        ASSERT_EQ(out[2 * y] >> 24, 0xFFu) << y;
    }
    // One level of difference is left for rounding.
    EXPECT_LE(worst, 1);
}

TEST(GdiPlusFlatTest, DrawingComposesStraightAlphaOverTheTarget) {
    // Alpha 0x80 is 128 of 255, about half: over opaque green it leaves red near 128 and green
    // near 127.
    std::vector<uint32_t> source = {0x80FF0000u, 0xFF0000FFu};
    std::vector<uint32_t> target = {0x00000000u, 0xFF00FF00u, 0xFF00FF00u};
    BitmapPtr src = Over(source, 2, 1);
    BitmapPtr dst = Over(target, 3, 1);
    // Unscaled at (1, 0): half red over green, then opaque blue.
    ASSERT_EQ(Draw(dst.get(), src.get(), 1, 0, 2, 1, 2, 1), Ok);
    EXPECT_EQ(target[0], 0x00000000u);
    const uint32_t mixed = target[1];
    EXPECT_EQ(mixed >> 24, 0xFFu);
    EXPECT_NEAR(static_cast<int>((mixed >> 16) & 0xFF), 128, 1);
    EXPECT_NEAR(static_cast<int>((mixed >> 8) & 0xFF), 127, 1);
    EXPECT_EQ(target[2], 0xFF0000FFu);
    // Over a transparent target the straight colour survives.
    std::vector<uint32_t> clear = {0u};
    BitmapPtr empty = Over(clear, 1, 1);
    // Red must stay near 255 beside alpha 0x80; premultiplied colour would read about 128.
    ASSERT_EQ(Draw(empty.get(), src.get(), 0, 0, 1, 1, 1, 1), Ok);
    EXPECT_EQ(clear[0] >> 24, 0x80u);
    EXPECT_NEAR(static_cast<int>((clear[0] >> 16) & 0xFF), 255, 1);
}

TEST(GdiPlusFlatTest, EncodersWriteSizeAndResolution) {
    testing_support::TempDir dir;
    std::vector<uint32_t> pixels = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu, 0xFF000000u, 0xFF808080u};
    BitmapPtr bitmap = Over(pixels, 3, 2);
    ASSERT_EQ(GdipBitmapSetResolution(bitmap.get(), 150.0f, 150.0f), Ok);

    const fs::path bmp = dir.path() / "a.bmp";
    ASSERT_EQ(GdipSaveImageToFile(bitmap.get(), win32::PathFromNative(bmp.string()).c_str(),
                                  &EncoderFor(L"image/bmp").Clsid, nullptr),
              Ok);
    const std::string b = Read(bmp);
    ASSERT_EQ(b.size(), 54u + 2 * 12);  // rows of 9 bytes padded to 12
    // Fields of the BMP headers: file size at 2, width at 18, height at 22, bits per pixel at 28
    // and horizontal resolution at 38. 150 / 0.0254 is 5905.5, rounded to 5906.
    EXPECT_EQ(Le32(b, 2), b.size());
    EXPECT_EQ(Le32(b, 18), 3u);
    EXPECT_EQ(Le32(b, 22), 2u);
    EXPECT_EQ(b[28], 24);
    EXPECT_EQ(Le32(b, 38), 5906u);  // 150 dpi in pixels per metre
    // Bottom row first: white, black, grey; blue-green-red byte order.
    EXPECT_EQ(b.substr(54, 9), std::string("\xFF\xFF\xFF\x00\x00\x00\x80\x80\x80", 9));
    // The top row starts 12 bytes after the bottom one, with red as 00 00 FF. The explicit length
    // is needed because the literal holds zero bytes.
    EXPECT_EQ(b.substr(66, 3), std::string("\x00\x00\xFF", 3));

    const fs::path png = dir.path() / "a.png";
    ASSERT_EQ(GdipSaveImageToFile(bitmap.get(), win32::PathFromNative(png.string()).c_str(),
                                  &EncoderFor(L"image/png").Clsid, nullptr),
              Ok);
    const std::string p = Read(png);
    // Width follows the 8-byte signature and the length and type of the first chunk, 4 bytes each.
    // PNG numbers are big-endian.
    EXPECT_EQ(Be32(p, 16), 3u);
    EXPECT_EQ(Be32(p, 20), 2u);
    const size_t phys = p.find("pHYs");
    ASSERT_NE(phys, std::string::npos);
    // The position is that of the chunk's type, so its data starts 4 bytes on: two resolutions of
    // 4 bytes, then the unit.
    EXPECT_EQ(Be32(p, phys + 4), 5906u);
    EXPECT_EQ(p[phys + 12], 1);  // metres

    const fs::path jpg = dir.path() / "a.jpg";
    ASSERT_EQ(GdipSaveImageToFile(bitmap.get(), win32::PathFromNative(jpg.string()).c_str(),
                                  &EncoderFor(L"image/jpeg").Clsid, nullptr),
              Ok);
    const std::string j = Read(jpg);
    // Guards the fixed positions read below.
    ASSERT_GT(j.size(), 20u);
    EXPECT_EQ(j.substr(6, 5), std::string("JFIF\0", 5));
    EXPECT_EQ(j[13], 1);  // dots per inch
    EXPECT_EQ((uint8_t(j[14]) << 8) | uint8_t(j[15]), 150);
}

TEST(GdiPlusFlatTest, WhatCannotBeHeldOrWrittenFailsWithNothingLeft) {
    testing_support::TempDir dir;
    GpBitmap* tall = nullptr;
    // One row more than libjpeg's limit of 65500. No pixel memory is passed in, so the bitmap
    // brings its own.
    ASSERT_EQ(GdipCreateBitmapFromScan0(1, 65501, 0, PixelFormat32bppARGB, nullptr, &tall), Ok);
    BitmapPtr owned(tall);
    const fs::path jpg = dir.path() / "tall.jpg";
    EXPECT_EQ(GdipSaveImageToFile(tall, win32::PathFromNative(jpg.string()).c_str(),
                                  &EncoderFor(L"image/jpeg").Clsid, nullptr),
              ValueOverflow);
    EXPECT_FALSE(fs::exists(jpg));
    const fs::path inMissingFolder = dir.path() / "missing" / "a.png";
    // The same bitmap is within PNG's limits, so this failure comes from the missing folder.
    EXPECT_EQ(GdipSaveImageToFile(tall, win32::PathFromNative(inMissingFolder.string()).c_str(),
                                  &EncoderFor(L"image/png").Clsid, nullptr),
              Win32Error);

    GpBitmap* none = nullptr;
    EXPECT_EQ(GdipCreateBitmapFromScan0(0, 5, 0, PixelFormat32bppARGB, nullptr, &none), InvalidParameter);
    std::vector<uint32_t> pixels(4);
    // Two pixels of 4 bytes need a stride of at least 8.
    EXPECT_EQ(GdipCreateBitmapFromScan0(2, 2, 4, PixelFormat32bppARGB, reinterpret_cast<BYTE*>(pixels.data()), &none),
              InvalidParameter);
    EXPECT_EQ(none, nullptr);
    BitmapPtr small = Over(pixels, 2, 2);
    // The source area is 3 pixels wide, but the bitmap has only 2.
    EXPECT_EQ(Draw(small.get(), small.get(), 0, 0, 2, 2, 3, 2), InvalidParameter);
}

}  // namespace
