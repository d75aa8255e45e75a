#include "GdiPlusEncode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace Gdiplus;
using encode::Format;
using encode::Pixels;
using encode::RowWriter;

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Opaque B, G, R, A pixels that vary along both axes, so a misplaced row shows.
std::vector<uint8_t> Pattern(int width, int height) {
    std::vector<uint8_t> p(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* px = &p[(static_cast<size_t>(y) * width + x) * 4];
            px[0] = static_cast<uint8_t>(x * 7 + y);
            px[1] = static_cast<uint8_t>(y * 13);
            px[2] = static_cast<uint8_t>(x * y);
            px[3] = 0xFF;
        }
    }
    return p;
}

Pixels Rows(const std::vector<uint8_t>& p, int width, int firstRow, int rows) {
    Pixels px;
    px.width = width;
    px.height = rows;
    px.stride = static_cast<int64_t>(width) * 4;
    px.scan0 = p.data() + px.stride * firstRow;
    px.dpiX = px.dpiY = 150;
    return px;
}

TEST(GdiPlusEncodeTest, BandsWriteTheBytesOfTheWholePictureInEveryFormat) {
    testing_support::TempDir dir;
    constexpr int kWidth = 37;
    constexpr int kHeight = 23;
    const std::vector<uint8_t> pixels = Pattern(kWidth, kHeight);
    const Pixels whole = Rows(pixels, kWidth, 0, kHeight);
    const struct {
        Format format;
        Status (*save)(const Pixels&, const std::string&);
        const char* name;
    } kFormats[] = {{Format::kJpeg, encode::SaveJpeg, "a.jpg"},
                    {Format::kPng, encode::SavePng, "a.png"},
                    {Format::kBmp, encode::SaveBmp, "a.bmp"}};
    for (const auto& f : kFormats) {
        SCOPED_TRACE(f.name);
        const fs::path saved = dir.path() / f.name;
        ASSERT_EQ(f.save(whole, saved.string()), Ok);
        for (int band : {1, 5, 17, kHeight}) {
            SCOPED_TRACE(band);
            const fs::path streamed = dir.path() / ("b" + std::to_string(band) + f.name);
            RowWriter writer;
            ASSERT_EQ(writer.Begin(f.format, whole, false, streamed.string()), Ok);
            for (int y = 0; y < kHeight; y += band) {
                ASSERT_EQ(writer.Write(Rows(pixels, kWidth, y, std::min(band, kHeight - y))), Ok);
            }
            ASSERT_EQ(writer.Finish(), Ok);
            EXPECT_EQ(Bytes(streamed), Bytes(saved));
        }
    }
}

TEST(GdiPlusEncodeTest, AnUnfinishedPictureLeavesNoFile) {
    testing_support::TempDir dir;
    const std::vector<uint8_t> pixels = Pattern(8, 8);
    const fs::path file = dir.path() / "a.png";
    {
        RowWriter writer;
        ASSERT_EQ(writer.Begin(Format::kPng, Rows(pixels, 8, 0, 8), false, file.string()), Ok);
        ASSERT_EQ(writer.Write(Rows(pixels, 8, 0, 5)), Ok);
        EXPECT_EQ(writer.Write(Rows(pixels, 8, 0, 4)), InvalidParameter);  // more rows than announced
        EXPECT_EQ(writer.Write(Rows(pixels, 7, 0, 1)), InvalidParameter);  // another width
        EXPECT_EQ(writer.Finish(), InvalidParameter);                      // rows missing
        EXPECT_TRUE(fs::exists(file));
    }
    EXPECT_FALSE(fs::exists(file));
}

TEST(GdiPlusEncodeTest, SizesEachFormatHolds) {
    const struct {
        Format format;
        int64_t width, height;
        bool fits;
    } kCases[] = {
        {Format::kJpeg, 65500, 65500, true}, {Format::kJpeg, 100, 65501, false}, {Format::kJpeg, 65501, 1, false},
        {Format::kPng, 100, 2147483647, true}, {Format::kPng, 100, 2147483648, false}, {Format::kPng, 0, 1, false},
        {Format::kBmp, 65536, 21000, true},  // 4.1 GB of rows: just within the 32-bit file size
        {Format::kBmp, 65536, 22000, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(RowWriter::Fits(c.format, c.width, c.height), c.fits);
    }
}

}  // namespace
