#include "PdfCoreRender.h"

#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>
#include <zlib.h>

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CPdfPageRenderer.h"
#include "ChildProgram.h"
#include "PdfFixtures.h"
#include "PdfImageFixtures.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using Gdiplus::encode::Layout;
using testing_support::TempDir;

constexpr unsigned int kHints = 7;  // antialiasing, text antialiasing, text hinting

// One picture of a page: an image object of width x height samples placed on x, y, w, h points.
struct Picture {
    std::string data;
    int width = 0;
    int height = 0;
    std::string colorSpace;  // "/DeviceRGB" or "/DeviceGray"
    std::string filter;      // "" or a filter's name, "/DCTDecode", "/JPXDecode"...
    double x = 0, y = 0, w = 0, h = 0;
    int sameAs = -1;  // draws picture `sameAs`'s object instead of its own
    int softMask = -1;  // picture `softMask`'s object is its soft mask
    bool drawn = true;  // false: only another's mask, not among the page's resources
};

// `profiles` (ICC profiles by colour space, as cameras embed one) puts the pictures of those
// colour spaces in /ICCBased colours over them.
// `after` is drawing that follows the pictures.
bool MakePicturesPdf(const fs::path& file, double pageWidth, double pageHeight, const std::vector<Picture>& pictures,
                     const std::map<std::string, std::string>& profiles = {}, int rotate = 0,
                     const std::string& after = {}) {
    std::string content;
    std::string xobjects;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Picture& p = pictures[i];
        if (!p.drawn) continue;
        xobjects += "/Im" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";
        content += "q " + std::to_string(p.w) + " 0 0 " + std::to_string(p.h) + " " + std::to_string(p.x) + " " +
                   std::to_string(p.y) + " cm /Im" + std::to_string(p.sameAs >= 0 ? p.sameAs : i) + " Do Q\n";
    }
    content += after;
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(pageWidth) + " " + std::to_string(pageHeight) +
            "] /Rotate " + std::to_string(rotate) + " /Resources << /XObject << " + xobjects +
            ">> >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"};
    std::vector<std::string> iccObjects;
    for (const Picture& p : pictures) {
        std::string space = p.colorSpace;
        const auto profile = profiles.find(p.colorSpace);
        if (profile != profiles.end()) {
            space = "[/ICCBased " + std::to_string(5 + pictures.size() + iccObjects.size()) + " 0 R]";
            iccObjects.push_back("<< /N " + std::string(p.colorSpace == "/DeviceGray" ? "1" : "3") + " /Alternate " +
                                 p.colorSpace + " /Length " + std::to_string(profile->second.size()) +
                                 " >>\nstream\n" + profile->second + "\nendstream");
        }
        objects.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(p.width) + " /Height " +
                          std::to_string(p.height) + " /ColorSpace " + space + " /BitsPerComponent 8" +
                          (p.softMask < 0 ? std::string() : " /SMask " + std::to_string(5 + p.softMask) + " 0 R") +
                          (p.filter.empty() ? std::string() : " /Filter " + p.filter) + " /Length " +
                          std::to_string(p.data.size()) + " >>\nstream\n" + p.data + "\nendstream");
    }
    objects.insert(objects.end(), iccObjects.begin(), iccObjects.end());
    return pdf_fixtures::WritePdf(file, objects);
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Grainy raw samples: neighbouring samples differ, so a row or column out of place shows.
std::string Grain(int width, int height, int comps) {
    std::string data(static_cast<size_t>(width) * height * comps, '\0');
    uint32_t seed = 77;
    for (size_t i = 0; i < data.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        data[i] = static_cast<char>(seed >> 24);
    }
    return data;
}

// `data` as /FlateDecode holds it.
std::string Deflated(const std::string& data) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  data.size(), 6) != Z_OK) {
        return {};
    }
    out.resize(size);
    return out;
}

// `data` as /LZWDecode holds it: every byte a nine-bit code, the table cleared before it would
// need ten bits.
std::string Lzw(const std::string& data) {
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    const auto put = [&](uint32_t code) {
        bits = (bits << 9) | code;
        for (count += 9; count >= 8; count -= 8) out.push_back(static_cast<char>(bits >> (count - 8)));
    };
    put(256);
    for (size_t i = 0; i < data.size(); ++i) {
        if (i > 0 && i % 250 == 0) put(256);
        put(static_cast<unsigned char>(data[i]));
    }
    put(257);
    if (count > 0) out.push_back(static_cast<char>(bits << (8 - count)));
    return out;
}

// `data` as /RunLengthDecode holds it: runs of up to 128 literal bytes.
std::string RunLength(const std::string& data) {
    std::string out;
    for (size_t at = 0; at < data.size(); at += 128) {
        const size_t n = std::min<size_t>(128, data.size() - at);
        out.push_back(static_cast<char>(n - 1));
        out.append(data, at, n);
    }
    out.push_back(static_cast<char>(128));
    return out;
}

class PdfCoreRenderTest : public ::testing::Test {
protected:
    // poppler's global settings live while a poppler-cpp document does, as in a run.
    PdfCoreRenderTest() : m_settings(pdf_image_test::PopplerSettings(m_dir.path())) { EXPECT_TRUE(m_settings); }

    fs::path Pdf(const std::string& name) const { return m_dir.path() / name; }

    // A photo as /usr/bin/convert makes one, in JPEG ("jpg") or JPEG 2000 ("jp2").
    std::string Photo(int width, int height, const std::string& format = "jpg") {
        const fs::path file = m_dir.path() / ("photo" + std::to_string(width) + "." + format);
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        EXPECT_EQ(testing_support::RunProgram({"/usr/bin/convert", "-size", size, "-seed", "5", "plasma:", "-attenuate",
                                               "2", "+noise", "Gaussian", "-quality", "90", file.string()}),
                  0);
        return ReadAll(file);
    }

    // The page's rows (without padding) drawn whole.
    static std::vector<std::string> Whole(PdfCoreDocument& core, int dpi, int width, int height, Layout layout) {
        std::vector<std::string> rows;
        RenderedPage* page = core.Draw(0, dpi, width, height, kHints, layout);
        if (!page) return rows;
        const size_t bytes = static_cast<size_t>(width) * (layout == Layout::kBgra ? 4 : 3);
        for (int y = 0; y < page->height; ++y) {
            rows.emplace_back(reinterpret_cast<const char*>(page->pixels) + static_cast<size_t>(y) * page->bytesPerRow,
                              bytes);
        }
        delete page;
        return rows;
    }

    // The page drawn in bands on a thread of its own, stopped once that thread has read `readBeforeStop`
    // bytes: what came of it, the bytes it read in all and the bands it drew.
    struct StoppedDrawing {
        PdfCoreDocument::Bands drawn = PdfCoreDocument::Bands::kFailed;
        uint64_t read = 0;
        int bands = 0;
    };
    static StoppedDrawing DrawStoppedAfterReading(PdfCoreDocument& core, int dpi, int width, int height, int bandRows,
                                                  uint64_t readBeforeStop) {
        StoppedDrawing result;
        std::atomic<bool> stop{false};
        std::atomic<pid_t> workerId{0};
        std::atomic<uint64_t> readInAll{0};
        std::thread worker([&] {
            const uint64_t before = pdf_image_test::BytesReadBy(::gettid());
            workerId = ::gettid();
            result.drawn = core.DrawInBands(0, dpi, width, height, kHints, Layout::kRgb, &stop, bandRows,
                                            [&](const RenderedPage&, int) { return ++result.bands > 0; });
            readInAll = pdf_image_test::BytesReadBy(::gettid()) - before;
        });
        while (workerId == 0) std::this_thread::yield();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (readInAll == 0 && pdf_image_test::BytesReadBy(workerId) < readBeforeStop &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        stop = true;
        worker.join();
        result.read = readInAll;
        return result;
    }

    TempDir m_dir;
    std::unique_ptr<poppler::document> m_settings;
};

// The bands of a page of pictures hold the very bytes of the page drawn whole: pictures enlarged
// by interpolation (below four times) and by repeated samples, in every layout, one filling the
// page as an album's does and others at fractional places, cut by bands of several heights.
// The same in ICC colours too, as a camera's JPEG carries its profile (one far from the
// screen's, so the order of enlarging and turning into colours shows). Pictures in every
// filter that bands: JPEG, JPEG 2000 (one of them drawn twice), Flate, LZW, RunLength and none.
TEST_F(PdfCoreRenderTest, BandsOfAPageOfPicturesMatchTheWholePage) {
    const std::string photo = Photo(300, 200);
    const std::string rgb = pdf_image_test::IccProfile("a98.icc");
    const std::string gray = pdf_image_test::IccProfile("default_gray.icc");
    ASSERT_FALSE(rgb.empty());
    ASSERT_FALSE(gray.empty());
    const std::string jpx = Photo(40, 30, "jp2");
    const std::string grain = Grain(19, 13, 3);
    const std::vector<Picture> pictures = {
        {photo, 300, 200, "/DeviceRGB", "/DCTDecode", 0, 0, 225, 150},
        {Grain(31, 17, 1), 31, 17, "/DeviceGray", "", 10.3, 20.7, 61.9, 40.13},
        {Grain(23, 41, 3), 23, 41, "/DeviceRGB", "", 150.45, 60.2, 70.1, 80.77},
        {jpx, 40, 30, "/DeviceRGB", "/JPXDecode", 80.2, 95.6, 50.3, 40.9},
        {Deflated(grain), 19, 13, "/DeviceRGB", "/FlateDecode", 5.5, 70.25, 30.1, 25.3},
        {Lzw(grain), 19, 13, "/DeviceRGB", "/LZWDecode", 40.7, 5.1, 28.4, 33.3},
        {RunLength(grain), 19, 13, "/DeviceRGB", "/RunLengthDecode", 190.1, 110.3, 30.6, 20.2},
        {jpx, 40, 30, "/DeviceRGB", "/JPXDecode", 120.3, 8.4, 45.5, 34.2, 3},
    };
    struct Album {
        std::string name;
        std::map<std::string, std::string> profiles;
        int rotate;  // the page's /Rotate, as img2pdf writes a phone photo's EXIF orientation
    };
    const std::map<std::string, std::string> icc = {{"/DeviceRGB", rgb}, {"/DeviceGray", gray}};
    const Album albums[] = {
        {"album.pdf", {}, 0},        {"icc.pdf", icc, 0},           {"turned90.pdf", {}, 90},
        {"turned180.pdf", {}, 180},  {"turned270.pdf", {}, 270},    {"icc-turned90.pdf", icc, 90},
    };
    for (const Album& album : albums) {
        ASSERT_TRUE(MakePicturesPdf(Pdf(album.name), 225, 150, pictures, album.profiles, album.rotate));
    }
    struct Case {
        int dpi;
        Layout layout;
        int bandRows;
    };
    const Case cases[] = {
        {96, Layout::kRgb, 37},   {192, Layout::kRgb, 100}, {250, Layout::kBgr, 64},
        {288, Layout::kBgra, 1},  {384, Layout::kRgb, 37},  {400, Layout::kBgr, 333},
    };
    for (const Album& album : albums) {
        for (const Case& c : cases) {
            SCOPED_TRACE(album.name + ", " + std::to_string(c.dpi) + " dpi, bands of " + std::to_string(c.bandRows));
            PdfCoreDocument core(Pdf(album.name).string());
            ASSERT_TRUE(core.Valid());
            const bool across = album.rotate % 180 == 0;
            const int width = static_cast<int>(std::ceil((across ? 225.0 : 150.0) * c.dpi / 72));
            const int height = static_cast<int>(std::ceil((across ? 150.0 : 225.0) * c.dpi / 72));
            const std::vector<std::string> whole = Whole(core, c.dpi, width, height, c.layout);
            ASSERT_EQ(whole.size(), static_cast<size_t>(height));
            std::vector<std::string> banded;
            int bands = 0;
            const auto keep = [&](const RenderedPage& band, int top) {
                EXPECT_EQ(top, static_cast<int>(banded.size()));
                for (int y = 0; y < band.height; ++y) {
                    banded.emplace_back(reinterpret_cast<const char*>(band.pixels) +
                                            static_cast<size_t>(y) * band.bytesPerRow,
                                        whole[0].size());
                }
                ++bands;
                return true;
            };
            const auto drawn = core.DrawInBands(0, c.dpi, width, height, kHints, c.layout, nullptr, c.bandRows, keep);
            ASSERT_EQ(drawn, PdfCoreDocument::Bands::kDrawn);
            EXPECT_EQ(bands, (height + c.bandRows - 1) / c.bandRows);
            ASSERT_EQ(banded.size(), whole.size());
            int differing = 0;
            for (size_t y = 0; y < whole.size(); ++y) {
                if (banded[y] != whole[y] && differing++ < 3) ADD_FAILURE() << "row " << y << " differs";
            }
            EXPECT_EQ(differing, 0);
        }
    }
}

TEST_F(PdfCoreRenderTest, APageWithMoreThanPicturesIsLeftToBeDrawnWhole) {
    const std::string photo = Photo(60, 40);
    ASSERT_TRUE(MakePicturesPdf(Pdf("photo.pdf"), 45, 30, {{photo, 60, 40, "/DeviceRGB", "/DCTDecode", 0, 0, 45, 30}}));
    // The same photo with a line of text under it.
    const std::string content = "q 45 0 0 30 0 0 cm /Im0 Do Q BT /F1 8 Tf 2 2 Td (Hi) Tj ET";
    ASSERT_TRUE(pdf_fixtures::WritePdf(
        Pdf("mixed.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 45 30] /Resources << /XObject << /Im0 5 0 R >> /Font << /F1 6 "
         "0 R >> >> /Contents 4 0 R >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /XObject /Subtype /Image /Width 60 /Height 40 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter "
         "/DCTDecode /Length " +
             std::to_string(photo.size()) + " >>\nstream\n" + photo + "\nendstream",
         "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}));
    // Each picture drawn keeps a decoder open across the bands: a page of very many is drawn whole.
    ASSERT_TRUE(pdf_image_test::MakeRedrawnPicturePdf(Pdf("many.pdf"), 65, 8));
    ASSERT_TRUE(pdf_image_test::MakeRedrawnPicturePdf(Pdf("some.pdf"), 64, 8));
    struct Case {
        const char* name;
        int dpi, width, height;
        PdfCoreDocument::Bands drawn;
        int bands;
    };
    const Case cases[] = {
        {"mixed.pdf", 288, 180, 120, PdfCoreDocument::Bands::kWhole, 0},
        {"photo.pdf", 288, 180, 120, PdfCoreDocument::Bands::kDrawn, 2},
        {"many.pdf", 18, 153, 198, PdfCoreDocument::Bands::kWhole, 0},
        {"some.pdf", 18, 153, 198, PdfCoreDocument::Bands::kDrawn, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PdfCoreDocument core(Pdf(c.name).string());
        int bands = 0;
        const auto drawn = core.DrawInBands(0, c.dpi, c.width, c.height, kHints, Layout::kRgb, nullptr, 100,
                                            [&](const RenderedPage&, int) { return ++bands > 0; });
        EXPECT_EQ(drawn, c.drawn);
        EXPECT_EQ(bands, c.bands);
    }
}

// A page's picture is decoded once, as a whole page draws it, whatever its filter, though the
// page is looked through first and then drawn band by band: poppler's JPEG 2000 stream decodes
// the whole picture whenever its parameters are asked, which every pass over the page does.
// Counted by the bytes this thread reads: a decode reads the picture's bytes from the file.
// A page drawn whole after the look (a shape after its picture) reads it once too; so does one
// of bilevel CCITT, as img2pdf wraps a fax TIFF (pages of 1-bit pictures are drawn whole).
// JPEG 2000 pictures of every shape too: drawn twice on a page, in bands or whole, four on a
// page, a picture with a JPEG 2000 soft mask, and pictures over the budget of decoded pictures
// kept at once, which stays kept to. Each page is drawn as it is with nothing held.
TEST_F(PdfCoreRenderTest, APagesPictureIsReadOnceWhateverItsFilter) {
    using Bands = PdfCoreDocument::Bands;
    const std::string grain = Grain(600, 400, 3);
    const std::string jpx = Photo(600, 400, "jp2");
    const fs::path grey = m_dir.path() / "mask.jp2";
    ASSERT_EQ(testing_support::RunProgram({"/usr/bin/convert", "-size", "600x400", "-seed", "7", "plasma:",
                                           "-colorspace", "Gray", grey.string()}),
              0);
    const std::string mask = ReadAll(grey);
    const std::string shape = "0 0 1 rg 0 0 20 20 re f\n";
    const auto one = [](const std::string& data, const char* filter) {
        return std::vector<Picture>{{data, 600, 400, "/DeviceRGB", filter, 0, 0, 450, 300}};
    };
    const Picture left{jpx, 600, 400, "/DeviceRGB", "/JPXDecode", 0, 0, 225, 300};
    Picture right{"-", 1, 1, "/DeviceRGB", "", 225, 0, 225, 300, 0};
    std::vector<Picture> four;
    for (int i = 0; i < 4; ++i) {
        four.push_back({jpx, 600, 400, "/DeviceRGB", "/JPXDecode", 225.0 * (i % 2), 150.0 * (i / 2), 225, 150});
    }
    Picture masked{jpx, 600, 400, "/DeviceRGB", "/JPXDecode", 0, 0, 450, 300};
    masked.softMask = 1;
    Picture softMask{mask, 600, 400, "/DeviceGray", "/JPXDecode"};
    softMask.drawn = false;
    Picture maskedLeft = masked;
    maskedLeft.w = 225;
    Picture maskedRight{"-", 1, 1, "/DeviceRGB", "", 225, 0, 225, 300, 0};
    const size_t decodedJpx = size_t{600} * 400 * 3;
    const struct {
        const char* name;
        std::vector<Picture> pictures;
        std::string after;  // drawing after the pictures
        Bands drawn;
        size_t budget;  // decoded pictures kept at once; 0: as a run keeps them
    } cases[] = {
        {"jpx.pdf", one(jpx, "/JPXDecode"), "", Bands::kDrawn, 0},
        {"jpx-shape.pdf", one(jpx, "/JPXDecode"), shape, Bands::kWhole, 0},
        {"dct.pdf", one(Photo(600, 400), "/DCTDecode"), "", Bands::kDrawn, 0},
        {"flate.pdf", one(Deflated(grain), "/FlateDecode"), "", Bands::kDrawn, 0},
        {"lzw.pdf", one(Lzw(grain), "/LZWDecode"), "", Bands::kDrawn, 0},
        {"lzw-shape.pdf", one(Lzw(grain), "/LZWDecode"), shape, Bands::kWhole, 0},
        {"runlength.pdf", one(RunLength(grain), "/RunLengthDecode"), "", Bands::kDrawn, 0},
        {"raw.pdf", one(grain, ""), "", Bands::kDrawn, 0},
        // JPEG 2000 pages of other shapes: one picture drawn on both halves of the page, in bands
        // and whole; four pictures; a soft mask, its picture drawn once or twice; a picture over
        // the budget.
        {"jpx-twice.pdf", {left, right}, "", Bands::kDrawn, 0},
        {"jpx-twice-shape.pdf", {left, right}, shape, Bands::kWhole, 0},
        {"jpx-four.pdf", four, shape, Bands::kWhole, 2 * decodedJpx},
        {"jpx-soft-mask.pdf", {masked, softMask}, "", Bands::kWhole, 0},
        {"jpx-soft-mask-twice.pdf", {maskedLeft, softMask, maskedRight}, "", Bands::kWhole, 0},
        {"jpx-over-budget.pdf", one(jpx, "/JPXDecode"), shape, Bands::kWhole, decodedJpx - 1},
    };
    struct Page {
        std::string name;
        int dpi, width, height;
        Bands drawn;
        size_t budget;
        size_t smallest;  // bytes of the page's smallest picture
        bool twice;       // a picture is drawn twice: only then are decoded samples kept
    };
    std::vector<Page> pages;
    for (const auto& c : cases) {
        ASSERT_TRUE(MakePicturesPdf(Pdf(c.name), 450, 300, c.pictures, {}, 0, c.after));
        size_t smallest = SIZE_MAX;
        bool twice = false;
        for (const Picture& p : c.pictures) {
            if (p.sameAs < 0) smallest = std::min(smallest, p.data.size());
            twice = twice || p.sameAs >= 0;
        }
        pages.push_back({c.name, 192, 1200, 800, c.drawn, c.budget, smallest, twice});
    }
    const fs::path tiff = m_dir.path() / "fax.tif";
    ASSERT_EQ(testing_support::RunProgram({"/usr/bin/convert", "-size", "1200x900", "-seed", "5", "plasma:",
                                           "-monochrome", "-density", "72", "-compress", "Group4", tiff.string()}),
              0);
    ASSERT_EQ(testing_support::RunProgram(
                  {"/usr/bin/python3", "-m", "img2pdf", tiff.string(), "-o", Pdf("fax.pdf").string()}),
              0);
    pages.push_back({"fax.pdf", 72, 1200, 900, Bands::kWhole, 0, fs::file_size(Pdf("fax.pdf")), false});
    for (const Page& p : pages) {
        SCOPED_TRACE(p.name);
        const uintmax_t size = fs::file_size(Pdf(p.name));
        PdfCoreDocument core(Pdf(p.name).string());
        ASSERT_TRUE(core.Valid());
        if (p.budget != 0) core.SetPictureBudgetForTesting(p.budget);
        const uint64_t before = pdf_image_test::BytesReadBy(::gettid());
        int bands = 0;
        std::vector<std::string> rows;
        const auto keep = [&rows](const RenderedPage& page) {
            for (int y = 0; y < page.height; ++y) {
                rows.emplace_back(reinterpret_cast<const char*>(page.pixels) + static_cast<size_t>(y) * page.bytesPerRow,
                                  static_cast<size_t>(page.width) * 3);
            }
        };
        const Bands drawn = core.DrawInBands(0, p.dpi, p.width, p.height, kHints, Layout::kRgb, nullptr, 200,
                                             [&](const RenderedPage& band, int) {
                                                 keep(band);
                                                 return ++bands > 0;
                                             });
        EXPECT_EQ(drawn, p.drawn);
        if (drawn == Bands::kWhole) {
            const std::unique_ptr<RenderedPage> page(core.Draw(0, p.dpi, p.width, p.height, kHints, Layout::kRgb));
            ASSERT_NE(page, nullptr);
            keep(*page);
        }
        EXPECT_EQ(bands, drawn == Bands::kWhole ? 0 : 4);
        const uint64_t read = pdf_image_test::BytesReadBy(::gettid()) - before;
        // The same pixels as the page drawn whole with nothing held.
        PdfCoreDocument plain(Pdf(p.name).string());
        EXPECT_TRUE(rows == Whole(plain, p.dpi, p.width, p.height, Layout::kRgb));
        EXPECT_GT(read, size / 2);
        // A second reading of any picture would add at least half of the smallest one.
        EXPECT_LT(read, size + p.smallest / 2)
            << "the file's " << size << " bytes read " << read / double(size) << " times";
        EXPECT_EQ(core.MostPictureBytesKeptForTesting() != 0, p.twice);
        if (p.budget != 0) { EXPECT_LE(core.MostPictureBytesKeptForTesting(), p.budget); }
    }
}

// Pages sharing one dictionary of JPEG 2000 pictures, each drawing two of them, drawn whole one
// after another by one document: each gives the pixels it gives drawn alone, and its pictures
// are decoded from the file's bytes through the hold, two a page (the pictures held for the last
// page keep nothing decoded for the next).
TEST_F(PdfCoreRenderTest, PagesSharingTheirPicturesAreDrawnAsEachAlone) {
    std::string named;
    std::vector<std::string> pictures;
    for (int i = 0; i < 4; ++i) {
        const int width = 120 + 10 * i;
        const std::string jpx = Photo(width, 90, "jp2");
        named += "/Im" + std::to_string(i) + " " + std::to_string(10 + i) + " 0 R ";
        pictures.push_back("<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) +
                           " /Height 90 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode /Length " +
                           std::to_string(jpx.size()) + " >>\nstream\n" + jpx + "\nendstream");
    }
    const int drawn[3][2] = {{0, 1}, {1, 2}, {3, 0}};
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [4 0 R 6 0 R 8 0 R] /Count 3 >>",
                                        "<< /XObject << " + named + ">> >>"};
    for (const auto& page : drawn) {
        const std::string content = "q 140 0 0 100 10 50 cm /Im" + std::to_string(page[0]) + " Do Q q 140 0 0 100 150 " +
                                    "50 cm /Im" + std::to_string(page[1]) + " Do Q 0 0 1 rg 0 0 20 20 re f\n";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources 3 0 R /Contents " +
                          std::to_string(objects.size() + 2) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    objects.insert(objects.end(), pictures.begin(), pictures.end());
    ASSERT_TRUE(pdf_fixtures::WritePdf(Pdf("shared.pdf"), objects));
    const auto rowsOf = [](RenderedPage* page) {
        std::vector<std::string> rows;
        for (int y = 0; page && y < page->height; ++y) {
            rows.emplace_back(reinterpret_cast<const char*>(page->pixels) + static_cast<size_t>(y) * page->bytesPerRow,
                              static_cast<size_t>(page->width) * 3);
        }
        delete page;
        return rows;
    };
    PdfCoreDocument core(Pdf("shared.pdf").string());
    ASSERT_TRUE(core.Valid());
    size_t decodes = 0;
    for (const int index : {0, 1, 2, 1}) {
        SCOPED_TRACE(index);
        const std::vector<std::string> rows = rowsOf(core.Draw(index, 96, 400, 267, kHints, Layout::kRgb));
        ASSERT_EQ(rows.size(), 267u);
        decodes += 2;
        EXPECT_EQ(core.PicturesDecodedForTesting(), decodes);
        EXPECT_EQ(core.MostPictureBytesKeptForTesting(), 0u);
        PdfCoreDocument alone(Pdf("shared.pdf").string());
        EXPECT_TRUE(rows == rowsOf(alone.Draw(index, 96, 400, 267, kHints, Layout::kRgb)));
    }
}

// A stop that comes while a large photo page is drawn ends it at the band it came in: no band
// is drawn after it. The same for a photo in ICC colours and for one on a turned page (whose
// photo is read whole at the first band).
TEST_F(PdfCoreRenderTest, AStopInsideAPhotoPageEndsItAtTheBandItCameIn) {
    const std::string photo = Photo(400, 300);
    const std::string rgb = pdf_image_test::IccProfile("default_rgb.icc");
    ASSERT_FALSE(rgb.empty());
    const std::vector<Picture> pictures = {{photo, 400, 300, "/DeviceRGB", "/DCTDecode", 0, 0, 300, 225}};
    struct Case {
        const char* name;
        std::map<std::string, std::string> profiles;
        int rotate;
    };
    const Case cases[] = {
        {"photo.pdf", {}, 0},
        {"icc.pdf", {{"/DeviceRGB", rgb}}, 0},
        {"turned90.pdf", {}, 90},
        {"turned180.pdf", {}, 180},
        {"turned270.pdf", {}, 270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakePicturesPdf(Pdf(c.name), 300, 225, pictures, c.profiles, c.rotate));
        const int width = c.rotate % 180 == 0 ? 1600 : 1200;
        const int height = c.rotate % 180 == 0 ? 1200 : 1600;
        PdfCoreDocument core(Pdf(c.name).string());
        std::atomic<bool> stop{false};
        std::vector<int> tops;
        const auto drawn = core.DrawInBands(0, 384, width, height, kHints, Layout::kRgb, &stop, 100,
                                            [&](const RenderedPage&, int top) {
                                                tops.push_back(top);
                                                if (top == 300) stop = true;
                                                return true;
                                            });
        EXPECT_EQ(drawn, PdfCoreDocument::Bands::kStopped);
        EXPECT_EQ(tops, (std::vector<int>{0, 100, 200, 300}));
        // Drawn again without a stop, the page is whole: the document still draws after one.
        tops.clear();
        stop = false;
        EXPECT_EQ(core.DrawInBands(0, 384, width, height, kHints, Layout::kRgb, &stop, 100,
                                   [&](const RenderedPage&, int top) {
                                       tops.push_back(top);
                                       return true;
                                   }),
                  PdfCoreDocument::Bands::kDrawn);
        EXPECT_EQ(tops.size(), static_cast<size_t>(height / 100));
    }
}

// A stop that comes while a band is drawn ends it within the band: an ICC photo's colours cost
// about a second for a band of 16 MiB, so its rows are drawn a few dozen at a time with a look
// at the stop between. The page here is one band; once a little of its photo is read, the stop
// comes, and most of the photo is never read.
TEST_F(PdfCoreRenderTest, AStopWithinABandEndsItThere) {
    const std::string photo = Photo(1200, 900);
    const std::string rgb = pdf_image_test::IccProfile("a98.icc");
    ASSERT_FALSE(rgb.empty());
    const std::vector<Picture> pictures = {{photo, 1200, 900, "/DeviceRGB", "/DCTDecode", 0, 0, 900, 675}};
    ASSERT_TRUE(MakePicturesPdf(Pdf("icc.pdf"), 900, 675, pictures, {{"/DeviceRGB", rgb}}));
    PdfCoreDocument core(Pdf("icc.pdf").string());
    const StoppedDrawing stopped = DrawStoppedAfterReading(core, 192, 2400, 1800, 1800, photo.size() / 8);
    EXPECT_EQ(stopped.drawn, PdfCoreDocument::Bands::kStopped);
    EXPECT_LT(stopped.read, photo.size() * 3 / 4);
}

// A stop that comes while the photo of a turned page (/Rotate 90, as img2pdf writes a phone
// photo's EXIF orientation) is read at the first band ends the page there: a turned picture's
// samples are all read at once, and most of the photo is never read.
TEST_F(PdfCoreRenderTest, AStopWhileATurnedPhotoIsReadEndsThePageThere) {
    const std::string photo = Photo(2000, 1500);
    const std::vector<Picture> pictures = {{photo, 2000, 1500, "/DeviceRGB", "/DCTDecode", 0, 0, 1500, 1125}};
    ASSERT_TRUE(MakePicturesPdf(Pdf("turned90.pdf"), 1500, 1125, pictures, {}, 90));
    PdfCoreDocument core(Pdf("turned90.pdf").string());
    const StoppedDrawing stopped = DrawStoppedAfterReading(core, 96, 1500, 2000, 500, photo.size() / 8);
    EXPECT_EQ(stopped.drawn, PdfCoreDocument::Bands::kStopped);
    EXPECT_EQ(stopped.bands, 0);
    EXPECT_LT(stopped.read, photo.size() / 2) << "of the photo's " << photo.size() << " bytes";
}

// poppler asks whether to stop every few drawing operations: a page of 3,000 filled shapes
// stopped at its 100th draws only a handful more, not the rest of the page.
TEST_F(PdfCoreRenderTest, AStopDuringAPageOfShapesEndsItsDrawing) {
    constexpr int kShapes = 3000;
    std::string content;
    for (int i = 0; i < kShapes; ++i) {
        content += std::to_string(i % 7 / 7.0) + " 0.5 " + std::to_string(i % 11 / 11.0) + " rg " +
                   std::to_string(i % 60 * 10) + " " + std::to_string(i / 60 * 15) + " 9 14 re f\n";
    }
    ASSERT_TRUE(pdf_fixtures::WritePdf(
        Pdf("shapes.pdf"), {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
                            "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                                "\nendstream"}));
    PdfCoreDocument core(Pdf("shapes.pdf").string());
    std::atomic<bool> stop{false};
    int drawn = 0;
    core.SetOperationHookForTesting([&] {
        if (++drawn == 100) stop = true;
    });
    EXPECT_EQ(core.Draw(0, 72, 612, 792, kHints, Layout::kRgb, &stop), nullptr);
    EXPECT_GE(drawn, 100);
    EXPECT_LE(drawn - 100, 20) << "shapes drawn after the stop";
    // Without a stop every shape is drawn.
    drawn = 0;
    std::atomic<bool> never{false};
    core.SetOperationHookForTesting([&] { ++drawn; });
    RenderedPage* page = core.Draw(0, 72, 612, 792, kHints, Layout::kRgb, &never);
    EXPECT_NE(page, nullptr);
    delete page;
    EXPECT_EQ(drawn, kShapes);
}

// A stop that comes just before a JPEG 2000 picture whose dictionary names no colours leaves it
// undecoded: poppler asks its colours before the device is told to draw it, and a decode is the
// longest single step of a page.
TEST_F(PdfCoreRenderTest, AStopBeforeAPictureIsAskedItsColoursLeavesItUndecoded) {
    const std::string jpx = Photo(40, 30, "jp2");
    const std::string content = "0 0 1 1 re f q 40 0 0 30 0 0 cm /I Do Q";
    ASSERT_TRUE(pdf_image_test::MakePicturePagePdf(
        Pdf("uncoloured.pdf"), 40, 30, content,
        "<< /Type /XObject /Subtype /Image /Width 40 /Height 30 /BitsPerComponent 8 /Filter /JPXDecode /Length " +
            std::to_string(jpx.size()) + " >>\nstream\n" + jpx + "\nendstream"));
    PdfCoreDocument core(Pdf("uncoloured.pdf").string());
    std::atomic<bool> stop{false};
    core.SetOperationHookForTesting([&] { stop = true; });
    EXPECT_EQ(core.Draw(0, 72, 40, 30, kHints, Layout::kRgb, &stop), nullptr);
    EXPECT_EQ(core.MostPictureBytesKeptForTesting(), 0u) << "decoded after the stop";
    EXPECT_EQ(core.PicturesDecodedForTesting(), 0u) << "decoded after the stop";
    // Without a stop its header tells its colours, and it is decoded once for its drawing.
    std::atomic<bool> never{false};
    core.SetOperationHookForTesting({});
    RenderedPage* page = core.Draw(0, 72, 40, 30, kHints, Layout::kRgb, &never);
    EXPECT_NE(page, nullptr);
    delete page;
    EXPECT_EQ(core.PicturesDecodedForTesting(), 1u);
}

// Pages sharing one JPEG 2000 picture whose dictionary names no colours and whose header states
// more than its dictionary, past what any picture may take: every page that draws it is refused,
// whole or in bands, in any order, though the picture stays held from page to page; it is never
// decoded.
TEST_F(PdfCoreRenderTest, APictureStatingTooMuchRefusesEveryPageSharingIt) {
    const std::string jpx = pdf_image_test::StatingJpx(Photo(40, 30, "jp2"), 6000, 6000);
    ASSERT_FALSE(jpx.empty());
    const std::string content = "q 40 0 0 30 0 0 cm /I Do Q\n";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>",
        "<< /XObject << /I 7 0 R >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 30] /Resources 3 0 R /Contents 6 0 R >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 30] /Resources 3 0 R /Contents 6 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /XObject /Subtype /Image /Width 40 /Height 30 /BitsPerComponent 8 /Filter /JPXDecode /Length " +
            std::to_string(jpx.size()) + " >>\nstream\n" + jpx + "\nendstream"};
    ASSERT_TRUE(pdf_fixtures::WritePdf(Pdf("stating.pdf"), objects));
    PdfCoreDocument core(Pdf("stating.pdf").string());
    ASSERT_TRUE(core.Valid());
    for (const int index : {0, 1, 0}) {
        SCOPED_TRACE(index);
        RenderedPage* page = core.Draw(index, 72, 40, 30, kHints, Layout::kRgb);
        EXPECT_EQ(page, nullptr);
        delete page;
        EXPECT_TRUE(core.PictureRefused());
        const PdfCoreDocument::Bands drawn = core.DrawInBands(1 - index, 72, 40, 30, kHints, Layout::kRgb, nullptr, 8,
                                                             [](const RenderedPage&, int) { return true; });
        EXPECT_EQ(drawn, PdfCoreDocument::Bands::kFailed);
        EXPECT_TRUE(core.PictureRefused());
    }
    EXPECT_EQ(core.PicturesDecodedForTesting(), 0u);
}

}  // namespace
