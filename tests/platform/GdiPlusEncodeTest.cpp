/*
 * Checks the encoders that turn pixel rows into JPEG, PNG and BMP files, by exact bytes or decoded
 * pixels. Pattern and Translucent make the pixels, and Rows describes some of their rows as a
 * Pixels without copying them. A picture is written in one call by SaveJpeg, SavePng or SaveBmp,
 * or through a RowWriter: Begin announces the size and layout, Write takes the rows from top to
 * bottom, and Finish completes the file. The results are held against each other, against BMP rows
 * laid out by hand, against libjpeg driven directly, or are read back with libpng.
 */
#include "GdiPlusEncode.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdint>
#include <cstdio>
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

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, so
// two missing files would compare equal; callers check the writer's status first.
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
            // The casts keep the low eight bits: at x 36, y 22 the blue value is 274, stored as
            // 18.
            px[0] = static_cast<uint8_t>(x * 7 + y);
            px[1] = static_cast<uint8_t>(y * 13);
            px[2] = static_cast<uint8_t>(x * y);
            px[3] = 0xFF;
        }
    }
    return p;
}

// The result points into `p`, which must outlive it and must not be resized meanwhile. Nothing
// checks the range. At width 37 a row takes 148 bytes, so firstRow 5 starts at byte 740.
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
        // A longer file under the name is replaced whole, and an empty one filled.
        const fs::path longer = dir.path() / ("longer." + std::string(f.name));
        const fs::path empty = dir.path() / ("empty." + std::string(f.name));
        // If the old file were only overwritten from its start, 100 of these characters would be
        // left at the end.
        std::ofstream(longer) << std::string(Bytes(saved).size() + 100, 'x');
        std::ofstream(empty).close();
        ASSERT_EQ(f.save(whole, longer.string()), Ok);
        ASSERT_EQ(f.save(whole, empty.string()), Ok);
        EXPECT_EQ(Bytes(longer), Bytes(saved));
        EXPECT_EQ(Bytes(empty), Bytes(saved));
        // The 23 rows come singly, as four bands of 5 and one of 3, as 17 and 6, and all at once.
        // How the rows are divided must not show in the file.
        for (int band : {1, 5, 17, kHeight}) {
            SCOPED_TRACE(band);
            const fs::path streamed = dir.path() / ("b" + std::to_string(band) + f.name);
            RowWriter writer;
            // Begin is given the whole picture because its height tells how many rows will follow;
            // Finish refuses a picture with rows missing.
            ASSERT_EQ(writer.Begin(f.format, whole, false, streamed.string()), Ok);
            for (int y = 0; y < kHeight; y += band) {
                ASSERT_EQ(writer.Write(Rows(pixels, kWidth, y, std::min(band, kHeight - y))), Ok);
            }
            ASSERT_EQ(writer.Finish(), Ok);
            EXPECT_EQ(Bytes(streamed), Bytes(saved));
        }
    }
}

// Three-byte rows (R, G, B or B, G, R, rows padded to 4 bytes as a renderer pads them) give
// the bytes of the same colours given as B, G, R, A, in every format.
TEST(GdiPlusEncodeTest, ThreeByteRowsWriteTheBytesOfTheSameColours) {
    testing_support::TempDir dir;
    constexpr int kWidth = 37;
    constexpr int kHeight = 23;
    const std::vector<uint8_t> bgra = Pattern(kWidth, kHeight);
    // 37 pixels take 111 bytes, rounded up to 112, which leaves one byte of padding in each row.
    constexpr int64_t kStride = (kWidth * 3 + 3) / 4 * 4;
    const struct {
        Format format;
        const char* name;
    } kFormats[] = {{Format::kJpeg, "jpg"}, {Format::kPng, "png"}, {Format::kBmp, "bmp"}};
    for (const encode::Layout layout : {encode::Layout::kRgb, encode::Layout::kBgr}) {
        // The padding holds junk: it must not reach the file.
        std::vector<uint8_t> three(static_cast<size_t>(kStride) * kHeight, 0xA5);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint8_t* in = &bgra[(static_cast<size_t>(y) * kWidth + x) * 4];
                uint8_t* out = &three[static_cast<size_t>(y) * kStride + x * 3];
                // The source is B, G, R, A. For kRgb the outer two bytes change places, for kBgr
                // they stay, and alpha is left out in both.
                const bool rgb = layout == encode::Layout::kRgb;
                out[0] = rgb ? in[2] : in[0];
                out[1] = in[1];
                out[2] = rgb ? in[0] : in[2];
            }
        }
        for (const auto& f : kFormats) {
            SCOPED_TRACE(std::string(f.name) + (layout == encode::Layout::kRgb ? " rgb" : " bgr"));
            const fs::path reference = dir.path() / (std::string("ref.") + f.name);
            const fs::path written = dir.path() / (std::string("three.") + f.name);
            RowWriter writer;
            // The reference is the same picture written from its four-byte rows in a single Write.
            ASSERT_EQ(writer.Begin(f.format, Rows(bgra, kWidth, 0, kHeight), false, reference.string()), Ok);
            ASSERT_EQ(writer.Write(Rows(bgra, kWidth, 0, kHeight)), Ok);
            ASSERT_EQ(writer.Finish(), Ok);
            // Width, height and resolution are taken over from the four-byte picture; only stride
            // and layout differ. The row pointer is set anew before each band below.
            Pixels rows = Rows(bgra, kWidth, 0, kHeight);
            rows.stride = kStride;
            rows.layout = layout;
            RowWriter threeWriter;
            ASSERT_EQ(threeWriter.Begin(f.format, rows, false, written.string()), Ok);
            // Rows in another layout than announced are refused.
            EXPECT_EQ(threeWriter.Write(Rows(bgra, kWidth, 0, 1)), InvalidParameter);
            // The refused row must neither count nor spoil the writer: all 23 rows still follow,
            // the last band with 3 of them, and Finish accepts the picture.
            for (int y = 0; y < kHeight; y += 5) {
                rows.height = std::min(5, kHeight - y);
                rows.scan0 = three.data() + kStride * y;
                ASSERT_EQ(threeWriter.Write(rows), Ok);
            }
            ASSERT_EQ(threeWriter.Finish(), Ok);
            EXPECT_EQ(Bytes(written), Bytes(reference));
        }
    }
}

// A tall BMP holds every row once, bottom-up, B, G, R, padded with zeros, in either layout and
// however the rows come: more rows than one write takes at a time.
TEST(GdiPlusEncodeTest, TallBmpHoldsEveryRowBottomUp) {
    testing_support::TempDir dir;
    constexpr int kWidth = 3;  // 9 bytes of pixels, 3 of padding a row
    constexpr int kHeight = 1500;
    constexpr int64_t kStride = 12;
    // Each row's number in its first two bytes, so a row out of place shows.
    std::vector<uint8_t> bgra(static_cast<size_t>(kWidth) * kHeight * 4);
    // The filler stays in the three padding bytes of each row, where the file must hold zeros
    // instead.
    std::vector<uint8_t> bgr(static_cast<size_t>(kStride) * kHeight, 0x5A);
    std::string expected;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Blue holds the low byte of the row number and green the high byte: row 1499 is
            // 0x05DB, stored as DB, 05. One byte alone would repeat after 256 rows.
            const uint8_t px[4] = {static_cast<uint8_t>(y), static_cast<uint8_t>(y >> 8), static_cast<uint8_t>(x), 0xFF};
            std::copy(px, px + 4, &bgra[(static_cast<size_t>(y) * kWidth + x) * 4]);
            std::copy(px, px + 3, &bgr[static_cast<size_t>(y) * kStride + x * 3]);
        }
    }
    // The last row goes first, as the file stores them: 9 bytes of pixels without the filler, then
    // 3 zeros.
    for (int y = kHeight - 1; y >= 0; --y) {
        expected.append(reinterpret_cast<const char*>(&bgr[static_cast<size_t>(y) * kStride]), kWidth * 3);
        expected.append(3, '\0');
    }
    for (const encode::Layout layout : {encode::Layout::kBgra, encode::Layout::kBgr}) {
        // The 1500 rows come in a single call, or as 700, 700 and 100.
        for (int band : {kHeight, 700}) {
            SCOPED_TRACE(std::to_string(band) + (layout == encode::Layout::kBgr ? " bgr" : " bgra"));
            Pixels rows = Rows(bgra, kWidth, 0, kHeight);
            // Both layouts have 12-byte rows at this width: three pixels of 4 bytes, or 9 bytes
            // and 3 of padding.
            if (layout == encode::Layout::kBgr) rows.stride = kStride;
            rows.layout = layout;
            const uint8_t* first = layout == encode::Layout::kBgr ? bgr.data() : bgra.data();
            const fs::path file = dir.path() / "tall.bmp";
            RowWriter writer;
            ASSERT_EQ(writer.Begin(Format::kBmp, rows, false, file.string()), Ok);
            for (int y = 0; y < kHeight; y += band) {
                rows.height = std::min(band, kHeight - y);
                rows.scan0 = first + rows.stride * y;
                ASSERT_EQ(writer.Write(rows), Ok);
            }
            ASSERT_EQ(writer.Finish(), Ok);
            const std::string bytes = Bytes(file);
            // A 14-byte file header and a 40-byte info header come before the pixels, so the file
            // has 54 + 1500 * 12 = 18054 bytes.
            ASSERT_EQ(bytes.size(), 54 + expected.size());
            // Comparing to a bool keeps a failure from printing both 18000-byte strings.
            EXPECT_TRUE(bytes.compare(54, std::string::npos, expected) == 0);
        }
    }
}

// What libjpeg writes for the pixels as R, G, B rows (alpha dropped) with its defaults at
// quality 75, baseline, density in dots per inch: the JPEG GDI+'s default encoder stands for.
std::string PlainLibjpeg(const Pixels& px) {
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    // The standard error handler ends the process on a fatal libjpeg error, so there is no error
    // path below.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer libjpeg allocates and enlarges the memory itself. The pointer and size
    // are final only after jpeg_finish_compress, and the memory is then the caller's to free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(px.width);
    info.image_height = static_cast<JDIMENSION>(px.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set before. Quality and density
    // come after, because this call resets them.
    jpeg_set_defaults(&info);
    // TRUE limits the quantisation values to what baseline JPEG allows.
    jpeg_set_quality(&info, 75, TRUE);
    info.density_unit = 1;
    info.X_density = static_cast<UINT16>(px.dpiX);
    info.Y_density = static_cast<UINT16>(px.dpiY);
    jpeg_start_compress(&info, TRUE);
    std::vector<uint8_t> rgb(static_cast<size_t>(px.width) * 3);
    for (int y = 0; y < px.height; ++y) {
        // Stepping by stride and not by width lets padded rows work too. The pixels themselves are
        // read as four bytes each, so this takes B, G, R, A only.
        const uint8_t* in = px.scan0 + px.stride * y;
        for (int x = 0; x < px.width; ++x) {
            rgb[x * 3] = in[x * 4 + 2];
            rgb[x * 3 + 1] = in[x * 4 + 1];
            rgb[x * 3 + 2] = in[x * 4];
        }
        JSAMPROW row = rgb.data();
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The bytes are copied out before the buffer goes; jpeg_destroy_compress does not free it.
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

// The PNG's pixels as R, G, B, A (opaque when it has no alpha); empty when it cannot be read.
std::vector<uint8_t> PngRgba(const fs::path& file, png_uint_32& format) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return {};
    // The file's own format is saved first, because the next line replaces it with the one wanted
    // for the output. PNG_IMAGE_SIZE then counts four bytes a pixel.
    format = image.format;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return {};
    return rgba;
}

// Pattern() with alpha falling along each row.
std::vector<uint8_t> Translucent(int width, int height) {
    std::vector<uint8_t> p = Pattern(width, height);
    // i / 4 % width is the column, so alpha starts at 255 and drops by 5 per pixel, down to 35 at
    // width 45. Beyond 52 columns it would fall below zero and wrap.
    for (size_t i = 0; i < p.size(); i += 4) p[i + 3] = static_cast<uint8_t>(255 - (i / 4 % width) * 5);
    return p;
}

TEST(GdiPlusEncodeTest, JpegIsLibjpegsDefaultAtQuality75WithAlphaDropped) {
    testing_support::TempDir dir;
    constexpr int kWidth = 45;  // rows that are no whole number of 8 x 8 blocks, more than one call of rows
    constexpr int kHeight = 37;
    // The translucent round must equal a JPEG made without looking at alpha, so the colours may be
    // neither blended with a background nor scaled.
    for (const bool opaque : {true, false}) {
        SCOPED_TRACE(opaque ? "opaque" : "translucent");
        const std::vector<uint8_t> pixels = opaque ? Pattern(kWidth, kHeight) : Translucent(kWidth, kHeight);
        const Pixels whole = Rows(pixels, kWidth, 0, kHeight);
        const fs::path file = dir.path() / "a.jpg";
        ASSERT_EQ(encode::SaveJpeg(whole, file.string()), Ok);
        EXPECT_EQ(Bytes(file), PlainLibjpeg(whole));
    }
}

TEST(GdiPlusEncodeTest, PngHoldsTheColoursAndAlphaOnlyWhenSomePixelHasIt) {
    testing_support::TempDir dir;
    constexpr int kWidth = 29;
    constexpr int kHeight = 11;
    const struct {
        const char* name;
        std::vector<uint8_t> pixels;
        // The format stored in the file: three channels if all pixels are opaque, four otherwise.
        png_uint_32 format;
    } kCases[] = {{"opaque", Pattern(kWidth, kHeight), PNG_FORMAT_RGB},
                  {"translucent", Translucent(kWidth, kHeight), PNG_FORMAT_RGBA}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.path() / (std::string(c.name) + ".png");
        ASSERT_EQ(encode::SavePng(Rows(c.pixels, kWidth, 0, kHeight), file.string()), Ok);
        png_uint_32 format = 0;
        const std::vector<uint8_t> rgba = PngRgba(file, format);
        // An unreadable file gives an empty vector and stops the test here; the loop below relies
        // on both sizes being equal.
        ASSERT_EQ(rgba.size(), c.pixels.size());
        EXPECT_EQ(format, c.format);
        int different = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            const uint8_t* bgra = &c.pixels[i];
            // The file's pixels come as R, G, B, A and the source as B, G, R, A, so first and
            // third are compared crosswise. Counting the differences gives one failure instead of
            // up to 319.
            if (rgba[i] != bgra[2] || rgba[i + 1] != bgra[1] || rgba[i + 2] != bgra[0] || rgba[i + 3] != bgra[3]) {
                ++different;
            }
        }
        EXPECT_EQ(different, 0);
    }
}

TEST(GdiPlusEncodeTest, AnUnfinishedPictureLeavesNoFile) {
    testing_support::TempDir dir;
    const std::vector<uint8_t> pixels = Pattern(8, 8);
    const fs::path file = dir.path() / "a.png";
    {
        // The inner block ends the writer's life before the file is looked for again; its
        // destructor is what removes an unfinished file.
        RowWriter writer;
        ASSERT_EQ(writer.Begin(Format::kPng, Rows(pixels, 8, 0, 8), false, file.string()), Ok);
        ASSERT_EQ(writer.Write(Rows(pixels, 8, 0, 5)), Ok);
        // 5 rows are in and 8 were announced, so 4 more would make 9.
        EXPECT_EQ(writer.Write(Rows(pixels, 8, 0, 4)), InvalidParameter);  // more rows than announced
        EXPECT_EQ(writer.Write(Rows(pixels, 7, 0, 1)), InvalidParameter);  // another width
        EXPECT_EQ(writer.Finish(), InvalidParameter);                      // rows missing
        // The failed Finish alone does not remove the file.
        EXPECT_TRUE(fs::exists(file));
    }
    EXPECT_FALSE(fs::exists(file));
}

TEST(GdiPlusEncodeTest, SizesEachFormatHolds) {
    const struct {
        Format format;
        // 64 bits, so that a height of 2147483648, one more than PNG can store, can be asked for
        // at all.
        int64_t width, height;
        bool fits;
    } kCases[] = {
        {Format::kJpeg, 65500, 65500, true}, {Format::kJpeg, 100, 65501, false}, {Format::kJpeg, 65501, 1, false},
        {Format::kPng, 100, 2147483647, true}, {Format::kPng, 100, 2147483648, false}, {Format::kPng, 0, 1, false},
        {Format::kBmp, 65536, 21000, true},  // 4.1 GB of rows: just within the 32-bit file size
        {Format::kBmp, 65536, 22000, false},
    };
    // A BMP row of 65536 pixels takes 196608 bytes: 21000 rows make 4128768000, under the
    // 4294967296 that 32 bits can count, and 22000 make 4325376000, over it. For JPEG the limit is
    // libjpeg's 65500 on either side.
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(RowWriter::Fits(c.format, c.width, c.height), c.fits);
    }
}

}  // namespace
