#include "CPdfPageRenderer.h"

#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AllPagesRequest.h"
#include "ChildProgram.h"
#include "FifoWatch.h"
#include "GsTestSupport.h"
#include "PdfFixtures.h"
#include "PdfImageFixtures.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using gs_test::Wide;
using pdf_image_test::BmpPixel;
using pdf_image_test::kPalette;
using pdf_image_test::MakeSizedPdf;
using pdf_image_test::MakeUniformPdf;
using pdf_image_test::ReadImageFacts;
using testing_support::TempDir;

std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> FileNames(const std::vector<std::wstring>& paths) {
    std::vector<std::string> names;
    for (const auto& p : paths) names.push_back(fs::path(win32::PathToNative(p)).filename().string());
    return names;
}

class CPdfPageRendererTest : public ::testing::Test {
protected:
    CPdfPageRendererTest() {
        out = m_dir.path() / "out";
        fs::create_directories(out);
        renderer.onError = [this](int code, std::wstring message, std::wstring detail) {
            errors.push_back({code, message});
            EXPECT_TRUE(detail.empty());
        };
        renderer.onProgress = [this](double percent) { progress.push_back(percent); };
    }

    fs::path Pdf(const std::string& name) const { return m_dir.path() / name; }

    PdfRenderRequest Request(const fs::path& pdf, const std::wstring& extension, int dpi = 72) const {
        return pdf_image_test::AllPagesRequest(pdf, out, extension, dpi);
    }

    // The one picture `request` writes; empty when it writes another count.
    fs::path RenderOne(const PdfRenderRequest& request) {
        const std::vector<std::wstring> files = renderer.Render(request);
        EXPECT_EQ(files.size(), 1u);
        return files.size() == 1 ? fs::path(win32::PathToNative(files[0])) : fs::path();
    }

    struct Error {
        int code;
        std::wstring message;
        bool operator==(const Error& o) const { return code == o.code && message == o.message; }
    };

    TempDir m_dir;
    fs::path out;
    CPdfPageRenderer renderer;
    std::vector<Error> errors;
    std::vector<double> progress;
};

TEST_F(CPdfPageRendererTest, RendersTheSelectedPagesOnceInOrderAndNeverOverwrites) {
    ASSERT_TRUE(MakeUniformPdf(Pdf("five.pdf"), 5, 100, 100));
    PdfRenderRequest request = Request(Pdf("five.pdf"), L"png");
    request.rangeText = L"3,1,3";

    EXPECT_EQ(FileNames(renderer.Render(request)), (std::vector<std::string>{"1.png", "3.png"}));
    EXPECT_EQ(FileNames(renderer.Render(request)), (std::vector<std::string>{"1(1).png", "3(1).png"}));
    EXPECT_EQ(NamesIn(out), (std::vector<std::string>{"1(1).png", "1.png", "3(1).png", "3.png"}));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(progress, (std::vector<double>{50, 100, 50, 100}));
}

TEST_F(CPdfPageRendererTest, EveryFormatStoresTheResolutionAndThePageSize) {
    // A4 in points at 96 dpi is 794 x 1123 pixels (793.3 x 1122.7 rounded up).
    ASSERT_TRUE(MakeUniformPdf(Pdf("a4.pdf"), 1, 595, 842));
    const struct {
        const wchar_t* extension;
        const char* format;
        int dpi;
    } kCases[] = {{L"png", "png", 96}, {L"jpg", "jpg", 96}, {L"bmp", "bmp", 96}, {L"png", "png", 48}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.format);
        const std::vector<std::wstring> files = renderer.Render(Request(Pdf("a4.pdf"), c.extension, c.dpi));
        ASSERT_EQ(files.size(), 1u);
        const auto facts = ReadImageFacts(win32::PathToNative(files[0]));
        EXPECT_EQ(facts.format, c.format);
        EXPECT_EQ(facts.width, static_cast<int>(std::ceil(595.0 * c.dpi / 72)));
        EXPECT_EQ(facts.height, static_cast<int>(std::ceil(842.0 * c.dpi / 72)));
        EXPECT_NEAR(facts.dpiX, c.dpi, 0.05);
        EXPECT_NEAR(facts.dpiY, c.dpi, 0.05);
    }
    EXPECT_TRUE(errors.empty());
}

// A side of a fractional pixel count is rounded up, as pdftoppm sizes its pictures: the page's
// partly covered last row and column are kept, drawn as pdftoppm draws them (a page-wide photo's
// last column too, whole or in bands), and the picture is pdftoppm's, pixel for pixel.
TEST_F(CPdfPageRendererTest, FractionalPageSidesGivePdftoppmsPicture) {
    // 1625.9 x 2104.3 pixels at 192 dpi.
    ASSERT_TRUE(MakeSizedPdf(Pdf("odd.pdf"), {{609.7, 789.1}}));
    const std::string jpeg = pdf_image_test::Plasma(m_dir.path() / "photo.jpg", 4, {"-resize", "400x300!"});
    ASSERT_FALSE(jpeg.empty());
    // 300 x 225 points: 420.8 x 315.6 pixels at 101 dpi, drawn whole; 2916.7 x 2187.5 at 700,
    // drawn in bands.
    ASSERT_TRUE(pdf_image_test::MakeJpegPagePdf(Pdf("photo.pdf"), jpeg, 400, 300));
    const struct {
        const char* pdf;
        int dpi;
        const wchar_t* extension;
        bool longPicture;
    } kCases[] = {{"odd.pdf", 192, L"bmp", false},  {"odd.pdf", 192, L"png", false},
                  {"odd.pdf", 192, L"jpg", false},  {"odd.pdf", 192, L"bmp", true},
                  {"photo.pdf", 101, L"bmp", false}, {"photo.pdf", 700, L"bmp", false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.pdf) + " " + std::to_string(c.dpi) + " " + win32::EncodeUtf8(c.extension) +
                     (c.longPicture ? " long" : ""));
        const std::string ppm = pdf_image_test::Pdftoppm(Pdf(c.pdf), c.dpi, m_dir.path() / "theirs");
        int width = 0;
        int height = 0;
        ASSERT_EQ(std::sscanf(ppm.c_str(), "P6 %d %d 255", &width, &height), 2);
        if (std::string(c.pdf) == "odd.pdf") {
            ASSERT_EQ(width, 1626);
            ASSERT_EQ(height, 2105);
        }
        fs::remove_all(out);
        fs::create_directories(out);
        PdfRenderRequest request = Request(Pdf(c.pdf), c.extension, c.dpi);
        request.longPicture = c.longPicture;
        request.longPictureName = L"long";
        const fs::path file = RenderOne(request);
        ASSERT_FALSE(file.empty());
        const auto facts = ReadImageFacts(file);
        EXPECT_EQ(facts.width, width);
        EXPECT_EQ(facts.height, height);
        if (facts.format != "bmp" || facts.width != width || facts.height != height) continue;
        EXPECT_EQ(pdf_image_test::DifferentPixels(pdf_fixtures::ReadBytes(file), ppm), 0);
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(CPdfPageRendererTest, JoinsPagesScaledToTheLargestSideInPageOrder) {
    // Side by side: heights 1000 and 500 (widths 800 and 600) -> the second page is drawn
    // 1200 x 1000. Top to bottom: widths 800 and 400 (heights 1000 and 700) -> 800 x 1400.
    ASSERT_TRUE(MakeSizedPdf(Pdf("across.pdf"), {{800, 1000}, {600, 500}}));
    ASSERT_TRUE(MakeSizedPdf(Pdf("down.pdf"), {{800, 1000}, {400, 700}}));
    const struct {
        const char* pdf;
        bool horizontal;
        int width, height;
        int secondX, secondY;  // a point inside the second page
    } kCases[] = {{"across.pdf", true, 2000, 1000, 1500, 900}, {"down.pdf", false, 800, 2400, 700, 2300}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pdf);
        PdfRenderRequest request = Request(Pdf(c.pdf), L"bmp");
        request.longPicture = true;
        request.joinHorizontally = c.horizontal;
        request.longPictureName = L"joined";
        const fs::path file = RenderOne(request);
        ASSERT_FALSE(file.empty());
        const auto facts = ReadImageFacts(file);
        EXPECT_EQ(facts.width, c.width);
        EXPECT_EQ(facts.height, c.height);
        EXPECT_EQ(BmpPixel(file, 10, 10), kPalette[0]);
        EXPECT_EQ(BmpPixel(file, c.secondX, c.secondY), kPalette[1]);
        EXPECT_EQ(BmpPixel(file, c.width - 1, c.height - 1), kPalette[1]);
    }
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(progress.back(), 100.0);
}

// Antialiased text in two sizes, hairlines, a filled curve and an enlarged picture on each page.
// Pages are 300 x 400 points; with `turnEven` the even pages are 400 x 300.
bool MakeDrawnPdf(const fs::path& file, int pages, bool turnEven = false) {
    const std::string program =
        "1 1 " + std::to_string(pages) + " { /n exch def << /PageSize n 2 mod 0 eq " + (turnEven ? "true" : "false") +
        " and { [400 300] } { [300 400] } ifelse >> setpagedevice"
        " /Helvetica findfont 13 scalefont setfont 20 360 moveto (Page ) show n 3 string cvs show"
        " /Times-Roman findfont 7.3 scalefont setfont 20 341.6 moveto (the quick brown fox, 0123456789) show"
        " 0 setlinewidth 10.3 10.7 moveto 290.2 389.9 lineto stroke"
        " 0.4 setlinewidth 15 300.25 moveto 280 300.25 lineto stroke"
        " newpath 150 200 n 20 mul 40 add 0 360 arc 0.2 0.4 0.8 setrgbcolor fill"
        " gsave 30.5 40.2 translate 97 61 scale 3 2 8 [3 0 0 2 0 0]"
        " <ff000000ff000000ffffff00ffffff000000> false 3 colorimage grestore showpage } for";
    return testing_support::RunProgram({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite",
                                        "-sOutputFile=" + file.string(), "-c", program}) == 0 &&
           fs::file_size(file) > 0;
}

// How many pixels of `page` differ from the BMP's rows from `top` on (B, G, R compared).
int DifferentPixels(const std::string& bmp, int top, const RenderedPage& page) {
    const int width = static_cast<int>(pdf_image_test::Le32(bmp, 18));
    const int height = static_cast<int>(pdf_image_test::Le32(bmp, 22));
    if (width != page.width || top + page.height > height) return -1;
    const size_t row = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    int different = 0;
    for (int y = 0; y < page.height; ++y) {
        const size_t at = pdf_image_test::Le32(bmp, 10) + row * static_cast<size_t>(height - 1 - (top + y));
        const uint8_t* in = page.pixels + static_cast<size_t>(page.bytesPerRow) * y;
        for (int x = 0; x < width; ++x) {
            if (std::memcmp(bmp.data() + at + x * 3, in + x * 4, 3) != 0) ++different;
        }
    }
    return different;
}

// Pages of one size are drawn on the same surface with the fonts of the pages before; turned
// pages each need a surface of another shape.
TEST_F(CPdfPageRendererTest, PicturesHoldPopplerCppsOwnPixels) {
    ASSERT_TRUE(MakeDrawnPdf(Pdf("drawn.pdf"), 3));
    ASSERT_TRUE(MakeDrawnPdf(Pdf("turned.pdf"), 3, true));
    const struct {
        const char* pdf;
        bool joined;
    } kCases[] = {{"drawn.pdf", false}, {"drawn.pdf", true}, {"turned.pdf", false}};
    for (const auto& c : kCases) {
        const std::unique_ptr<poppler::document> document(poppler::document::load_from_file(Pdf(c.pdf).string()));
        ASSERT_TRUE(document);
        const bool joined = c.joined;
        for (const int dpi : {72, 150}) {
            SCOPED_TRACE(std::string(c.pdf) + (joined ? " top to bottom" : " one per page") + " at " +
                         std::to_string(dpi));
            fs::remove_all(out);
            fs::create_directories(out);
            PdfRenderRequest request = Request(Pdf(c.pdf), L"bmp", dpi);
            request.longPicture = joined;
            request.longPictureName = L"joined";
            const std::vector<std::wstring> files = renderer.Render(request);
            ASSERT_EQ(files.size(), joined ? 1u : 3u);
            int top = 0;
            for (int index = 0; index < 3; ++index) {
                const RenderedPagePtr page(RenderPdfPage(document.get(), index, dpi));
                ASSERT_TRUE(page);
                const std::string bmp =
                    pdf_fixtures::ReadBytes(win32::PathToNative(files[joined ? 0 : static_cast<size_t>(index)]));
                EXPECT_EQ(DifferentPixels(bmp, joined ? top : 0, *page), 0) << "page " << index + 1;
                top += page->height;
            }
        }
    }
    EXPECT_TRUE(errors.empty());
}

// A page range costs what its pages cost: drawing page 1 reads none of page 2's 8 MB of drawing,
// and no object of the file is read ahead of the pages drawn.
TEST_F(CPdfPageRendererTest, APageRangeReadsOnlyItsPages) {
    std::string strokes;
    while (strokes.size() < (8u << 20)) strokes += "1 0 0 RG 0 0 m 100 100 l S\n";
    const auto page = [](int content) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " + std::to_string(content) + " 0 R >>";
    };
    const std::string first = "0 0 1 rg 10 10 50 50 re f";
    ASSERT_TRUE(pdf_fixtures::WritePdf(
        Pdf("two.pdf"), {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                         page(5), page(6),
                         "<< /Length " + std::to_string(first.size()) + " >>\nstream\n" + first + "\nendstream",
                         "<< /Length " + std::to_string(strokes.size()) + " >>\nstream\n" + strokes + "\nendstream"}));
    PdfRenderRequest request = Request(Pdf("two.pdf"), L"png");
    request.rangeText = L"1";
    const uint64_t before = pdf_image_test::BytesReadBy(::gettid());
    EXPECT_EQ(renderer.Render(request).size(), 1u);
    EXPECT_LT(pdf_image_test::BytesReadBy(::gettid()) - before, uint64_t{1} << 20);
    EXPECT_TRUE(errors.empty());
}

TEST_F(CPdfPageRendererTest, GroupsOfLongPicturesAreNumberedAfterTheName) {
    ASSERT_TRUE(MakeUniformPdf(Pdf("five.pdf"), 5, 100, 200));
    PdfRenderRequest request = Request(Pdf("five.pdf"), L"png");
    request.longPicture = true;
    request.longPictureName = L"报告 %d";
    request.pagesPerLongPicture = 2;
    const std::vector<std::wstring> files = renderer.Render(request);
    EXPECT_EQ(FileNames(files), (std::vector<std::string>{"报告 %d1.png", "报告 %d2.png", "报告 %d3.png"}));
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(ReadImageFacts(win32::PathToNative(files[0])).height, 400);
    EXPECT_EQ(ReadImageFacts(win32::PathToNative(files[2])).height, 200);
    EXPECT_EQ(progress, (std::vector<double>{20, 40, 60, 80, 100}));
}

TEST_F(CPdfPageRendererTest, ASixtySixThousandPixelPictureIsAPngButNoJpegAndThatIsKnownFirst) {
    // Taller than Cairo's and JPEG's limits; PNG holds it. JPEG is refused before a page is drawn.
    ASSERT_TRUE(MakeUniformPdf(Pdf("tall.pdf"), 66, 100, 1000));
    PdfRenderRequest request = Request(Pdf("tall.pdf"), L"png");
    request.longPicture = true;
    request.longPictureName = L"tall";
    const std::vector<std::wstring> png = renderer.Render(request);
    ASSERT_EQ(png.size(), 1u);
    const auto facts = ReadImageFacts(win32::PathToNative(png[0]));
    EXPECT_EQ(facts.width, 100);
    EXPECT_EQ(facts.height, 66000);
    EXPECT_TRUE(errors.empty());

    fs::remove(win32::PathToNative(png[0]));
    request.extension = L"jpg";
    progress.clear();
    EXPECT_TRUE(renderer.Render(request).empty());
    EXPECT_EQ(errors, (std::vector<Error>{{-3, L"长图超出JPG尺寸上限，请改用PNG格式或较低品质"}}));
    EXPECT_EQ(progress, std::vector<double>{});
    EXPECT_TRUE(NamesIn(out).empty());
}

TEST_F(CPdfPageRendererTest, UnusableDocumentsAndPagesFailWithNothingLeft) {
    ASSERT_TRUE(MakeUniformPdf(Pdf("plain.pdf"), 2, 200, 200));
    ASSERT_TRUE(pdf_fixtures::MakeEncryptedPdf(Pdf("plain.pdf"), Pdf("locked.pdf")));
    ASSERT_TRUE(MakeUniformPdf(Pdf("zero.pdf"), 0, 100, 100));
    const std::string whole = pdf_fixtures::ReadBytes(Pdf("plain.pdf"));
    ASSERT_TRUE(pdf_fixtures::WriteBytes(Pdf("truncated.pdf"), whole.substr(0, 60)));
    ASSERT_TRUE(pdf_fixtures::WriteBytes(Pdf("text.pdf"), "This is a letter, not a PDF.\n"));
    // 200 inches at 192 dpi: 38400 pixels a side, beyond what poppler can hold.
    ASSERT_TRUE(MakeSizedPdf(Pdf("huge.pdf"), {{100, 100}, {14400, 14400}}));
    const struct {
        const char* pdf;
        int dpi;
        const wchar_t* message;
    } kCases[] = {
        {"locked.pdf", 72, L"解析PDF失败"}, {"zero.pdf", 72, L"解析PDF失败"},
        {"truncated.pdf", 72, L"解析PDF失败"}, {"text.pdf", 72, L"解析PDF失败"},
        {"missing.pdf", 72, L"解析PDF失败"}, {"huge.pdf", 192, L"渲染PDF页面失败"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pdf);
        errors.clear();
        EXPECT_TRUE(renderer.Render(Request(Pdf(c.pdf), L"png", c.dpi)).empty());
        EXPECT_EQ(errors, (std::vector<Error>{{-1, c.message}}));
        EXPECT_TRUE(NamesIn(out).empty());
    }
}

TEST_F(CPdfPageRendererTest, AFifoNamedLikeAPdfFailsUnopened) {
    pdf_image_test::FifoWatch watch(Pdf("x.pdf"));
    ASSERT_TRUE(watch.Made());
    EXPECT_TRUE(renderer.Render(Request(Pdf("x.pdf"), L"png")).empty());
    EXPECT_EQ(errors, (std::vector<Error>{{-1, L"解析PDF失败"}}));
    EXPECT_FALSE(watch.Opened());
    EXPECT_TRUE(NamesIn(out).empty());
}

// The document is read from its file as its pages are drawn. Changed in place while it renders,
// its later pages would come from other bytes: the run fails. Replaced under its name or removed,
// the file that was opened is still read to the end.
TEST_F(CPdfPageRendererTest, ASourceChangedWhileItRendersFailsButOneReplacedRendersAsOpened) {
    ASSERT_TRUE(MakeUniformPdf(Pdf("five.pdf"), 5, 100, 100));
    ASSERT_TRUE(MakeUniformPdf(Pdf("other.pdf"), 2, 300, 300));
    const std::string five = pdf_fixtures::ReadBytes(Pdf("five.pdf"));
    const std::string other = pdf_fixtures::ReadBytes(Pdf("other.pdf"));
    ASSERT_NE(five.size(), other.size());
    const fs::path source = Pdf("source.pdf");
    const struct {
        const char* what;
        std::function<void()> change;
        bool renders;
    } kCases[] = {
        {"cut to half", [&] { fs::resize_file(source, five.size() / 2); }, false},
        {"emptied", [&] { fs::resize_file(source, 0); }, false},
        {"overwritten with another PDF", [&] { pdf_fixtures::WriteBytes(source, other); }, false},
        {"appended to", [&] { std::ofstream(source, std::ios::app) << "%%EOF\n"; }, false},
        {"replaced by a rename", [&] { fs::rename(Pdf("other copy.pdf"), source); }, true},
        {"removed", [&] { fs::remove(source); }, true},
    };
    for (const auto& c : kCases) {
        for (const bool longPicture : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (longPicture ? ", long picture" : ", one picture a page"));
            ASSERT_TRUE(pdf_fixtures::WriteBytes(source, five));
            ASSERT_TRUE(pdf_fixtures::WriteBytes(Pdf("other copy.pdf"), other));
            fs::remove_all(out);
            fs::create_directories(out);
            CPdfPageRenderer changing;
            bool changed = false;
            changing.onProgress = [&](double) {
                if (!std::exchange(changed, true)) c.change();
            };
            errors.clear();
            changing.onError = [this](int code, std::wstring message, std::wstring) {
                errors.push_back({code, message});
            };
            PdfRenderRequest request = Request(source, L"png");
            request.longPicture = longPicture;
            request.longPictureName = L"five";
            const std::vector<std::wstring> files = changing.Render(request);
            if (!c.renders) {
                EXPECT_TRUE(files.empty());
                EXPECT_EQ(errors, (std::vector<Error>{{-1, L"渲染PDF页面失败"}}));
                EXPECT_TRUE(NamesIn(out).empty());
                continue;
            }
            EXPECT_TRUE(errors.empty());
            ASSERT_EQ(files.size(), longPicture ? 1u : 5u);
            const auto facts = ReadImageFacts(win32::PathToNative(files.back()));
            EXPECT_EQ(facts.width, 100);
            EXPECT_EQ(facts.height, longPicture ? 500 : 100);
        }
    }
}

// A page's picture is its crop box, not its media box, turned with the page; a long picture
// joins the pages so sized.
TEST_F(CPdfPageRendererTest, APictureIsTheCropBoxTurnedWithThePage) {
    const struct {
        int rotate;
        int width;  // at 96 dpi: the crop box's 300.5 x 400.25 points are 400.7 x 533.7 pixels
        int height;
    } kPages[] = {{0, 401, 534}, {90, 534, 401}, {180, 401, 534}, {270, 534, 401}, {-90, 534, 401}};
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (const auto& page : kPages) {
        kids += std::to_string(objects.size() + 1) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600 800] /CropBox [10 20 310.5 420.25] /Rotate " +
                          std::to_string(page.rotate) + " /Contents " + std::to_string(objects.size() + 2) + " 0 R >>");
        const std::string content = "0 0 1 rg 0 0 600 800 re f";
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(std::size(kPages)) + " >>";
    ASSERT_TRUE(pdf_fixtures::WritePdf(Pdf("cropped.pdf"), objects));
    const std::vector<std::wstring> files = renderer.Render(Request(Pdf("cropped.pdf"), L"png", 96));
    ASSERT_EQ(files.size(), std::size(kPages));
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(kPages[i].rotate);
        const auto facts = ReadImageFacts(win32::PathToNative(files[i]));
        EXPECT_EQ(facts.width, kPages[i].width);
        EXPECT_EQ(facts.height, kPages[i].height);
    }
    // Top to bottom, the first two pages at the larger width: 534 x 711 (533.7 * 534 / 401) and
    // 534 x 401.
    fs::remove_all(out);
    fs::create_directories(out);
    PdfRenderRequest request = Request(Pdf("cropped.pdf"), L"png", 96);
    request.rangeText = L"1-2";
    request.longPicture = true;
    request.longPictureName = L"long";
    const auto facts = ReadImageFacts(RenderOne(request));
    EXPECT_EQ(facts.width, 534);
    EXPECT_EQ(facts.height, 711 + 401);
    EXPECT_TRUE(errors.empty());
}

TEST_F(CPdfPageRendererTest, OwnerPasswordsAndTinyPagesRender) {
    ASSERT_TRUE(MakeUniformPdf(Pdf("plain.pdf"), 1, 200, 100));
    ASSERT_TRUE(pdf_image_test::MakeOwnerOnlyPdf(Pdf("plain.pdf"), Pdf("owner.pdf")));
    ASSERT_TRUE(MakeUniformPdf(Pdf("tiny.pdf"), 1, 1, 1));
    const std::vector<std::wstring> owner = renderer.Render(Request(Pdf("owner.pdf"), L"jpg"));
    ASSERT_EQ(owner.size(), 1u);
    EXPECT_EQ(ReadImageFacts(win32::PathToNative(owner[0])).width, 200);
    const std::vector<std::wstring> tiny = renderer.Render(Request(Pdf("tiny.pdf"), L"bmp", 96));
    ASSERT_EQ(tiny.size(), 1u);
    // 1.33 pixels each way, rounded up.
    const auto facts = ReadImageFacts(win32::PathToNative(tiny[0]));
    EXPECT_EQ(facts.width, 2);
    EXPECT_EQ(facts.height, 2);
    EXPECT_TRUE(errors.empty());
}

TEST_F(CPdfPageRendererTest, AnUnreadableSelectionRendersEveryPage) {
    ASSERT_TRUE(MakeUniformPdf(Pdf("three.pdf"), 3, 50, 50));
    for (const wchar_t* range : {L"", L"ODD", L"x", L"--3", L","}) {
        SCOPED_TRACE(win32::EncodeUtf8(range));
        fs::remove_all(out);
        fs::create_directories(out);
        PdfRenderRequest request = Request(Pdf("three.pdf"), L"png");
        request.rangeText = range;
        EXPECT_EQ(FileNames(renderer.Render(request)), (std::vector<std::string>{"1.png", "2.png", "3.png"}));
    }
}

TEST_F(CPdfPageRendererTest, ACancelAfterTheFirstPageLeavesNothing) {
    ASSERT_TRUE(MakeUniformPdf(Pdf("five.pdf"), 5, 100, 100));
    for (bool longPicture : {false, true}) {
        SCOPED_TRACE(longPicture);
        CPdfPageRenderer cancelling;
        cancelling.onProgress = [&](double) { cancelling.cancel = true; };
        cancelling.onError = [this](int code, std::wstring message, std::wstring) { errors.push_back({code, message}); };
        errors.clear();
        PdfRenderRequest request = Request(Pdf("five.pdf"), L"jpg");
        request.longPicture = longPicture;
        request.longPictureName = L"five";
        EXPECT_TRUE(cancelling.Render(request).empty());
        EXPECT_EQ(errors, (std::vector<Error>{{-1, L"用户退出"}}));
        EXPECT_TRUE(NamesIn(out).empty());
    }
}

TEST_F(CPdfPageRendererTest, ACancelBeforeTheRunStopsItToo) {
    ASSERT_TRUE(MakeUniformPdf(Pdf("five.pdf"), 5, 100, 100));
    renderer.cancel = true;
    EXPECT_TRUE(renderer.Render(Request(Pdf("five.pdf"), L"png")).empty());
    EXPECT_EQ(errors, (std::vector<Error>{{-1, L"用户退出"}}));
    EXPECT_TRUE(NamesIn(out).empty());
}

using pdf_image_test::BytesReadBy;

// Renders `request` on a thread of its own and cancels it once `due(thread id)` holds (or the
// render ended, or a generous minute passed). Returns what the render wrote and the bytes its
// thread read in all.
struct CancelledRender {
    std::vector<std::wstring> files;
    uint64_t readInAll = 0;
};
CancelledRender RenderCancelledWhen(CPdfPageRenderer& renderer, const PdfRenderRequest& request,
                                    const std::function<bool(pid_t worker)>& due) {
    CancelledRender result;
    std::atomic<pid_t> workerId{0};
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        workerId = ::gettid();
        result.files = renderer.Render(request);
        result.readInAll = BytesReadBy(::gettid());
        ended = true;
    });
    while (workerId == 0) std::this_thread::yield();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ended && !due(workerId) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    renderer.cancel = true;
    worker.join();
    return result;
}

// A cancel that comes while a page is drawn ends the drawing there, not at the page's end. The
// page draws one picture 100 times at 400 % (seconds of drawing), reading it from the file each
// time: the cancel comes once the drawing has read it twice, and the render may then read it a
// few times more, not the whole page's 100.
TEST_F(CPdfPageRendererTest, ACancelWhileAPageIsDrawnEndsItsDrawing) {
    constexpr int kDraws = 100;
    constexpr int kSide = 256;
    constexpr uint64_t kPictureBytes = uint64_t{kSide} * kSide * 3;
    ASSERT_TRUE(pdf_image_test::MakeRedrawnPicturePdf(Pdf("redrawn.pdf"), kDraws, kSide));
    const CancelledRender render =
        RenderCancelledWhen(renderer, Request(Pdf("redrawn.pdf"), L"bmp", 384),
                            [](pid_t worker) { return BytesReadBy(worker) >= 2 * kPictureBytes; });
    EXPECT_TRUE(render.files.empty());
    EXPECT_EQ(errors, (std::vector<Error>{{-1, L"用户退出"}}));
    EXPECT_TRUE(NamesIn(out).empty());
    EXPECT_LT(render.readInAll, kDraws / 4 * kPictureBytes);
}

// A large photo page (in device or ICC colours) is drawn and written band by band, as a picture
// of its own or in a long picture top to bottom: a cancel that comes once its first rows are in the file ends it there,
// so most of the photo is never read. Drawn whole, the page reads all of its photo before the
// first row is written.
TEST_F(CPdfPageRendererTest, ACancelInsideALargePhotoPageEndsItBetweenBands) {
    const fs::path jpeg = m_dir.path() / "photo.jpg";
    ASSERT_EQ(testing_support::RunProgram({"/usr/bin/convert", "-size", "1200x900", "-seed", "3", "plasma:",
                                           "-attenuate", "3", "+noise", "Gaussian", "-quality", "95", jpeg.string()}),
              0);
    std::ifstream in(jpeg, std::ios::binary);
    const std::string photo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string profile = pdf_image_test::IccProfile("default_rgb.icc");
    ASSERT_FALSE(profile.empty());
    ASSERT_TRUE(pdf_image_test::MakeJpegPagePdf(Pdf("album.pdf"), photo, 1200, 900));
    // A camera's photo carries its ICC profile.
    ASSERT_TRUE(pdf_image_test::MakeJpegPagePdf(Pdf("icc.pdf"), photo, 1200, 900, profile));
    struct Case {
        const char* name;
        bool longPicture;
    };
    for (const Case& c : {Case{"album.pdf", false}, Case{"album.pdf", true}, Case{"icc.pdf", false},
                          Case{"icc.pdf", true}}) {
        SCOPED_TRACE(std::string(c.name) + (c.longPicture ? ", long picture" : ""));
        errors.clear();
        CPdfPageRenderer cancelling;
        cancelling.onError = [this](int code, std::wstring message, std::wstring) {
            errors.push_back({code, message});
        };
        PdfRenderRequest request = Request(Pdf(c.name), L"jpg", 384);
        request.longPicture = c.longPicture;
        request.longPictureName = L"album";
        // The picture's first rows reach its (hidden) file.
        const CancelledRender render = RenderCancelledWhen(cancelling, request, [this](pid_t) {
            for (const auto& e : fs::directory_iterator(out)) {
                std::error_code error;
                if (e.is_regular_file(error) && e.file_size(error) > 0) return true;
            }
            return false;
        });
        EXPECT_TRUE(render.files.empty());
        EXPECT_EQ(errors, (std::vector<Error>{{-1, L"用户退出"}}));
        EXPECT_TRUE(NamesIn(out).empty());
        EXPECT_LT(render.readInAll, photo.size() * 3 / 4);
    }
}

TEST_F(CPdfPageRendererTest, AnUnwritableFolderFailsTheSave) {
    ASSERT_TRUE(MakeUniformPdf(Pdf("two.pdf"), 2, 100, 100));
    PdfRenderRequest request = Request(Pdf("two.pdf"), L"png");
    request.outputFolder = Wide(m_dir.path() / "no such folder") + L"/";
    EXPECT_TRUE(renderer.Render(request).empty());
    EXPECT_EQ(errors, (std::vector<Error>{{-3, L"保存图片失败"}}));
}

}  // namespace
