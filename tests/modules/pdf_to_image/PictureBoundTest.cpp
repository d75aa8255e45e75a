#include "PictureBound.h"

#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>

#include <Object.h>
#include <Dict.h>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AllPagesRequest.h"
#include "CPdfPageRenderer.h"
#include "CPdfPageWorker.h"
#include "PdfCoreRender.h"
#include "ChildProgram.h"
#include "GsTestSupport.h"
#include "PdfFixtures.h"
#include "PdfImageFixtures.h"
#include "TempDir.h"
#include "Utf.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kHuge = 60000;
// A side whose RGB picture takes more than the allowance decoded and less than the budget:
// refused only where its dictionary, read where the picture is drawn, contradicts it. Decoded as
// JPEG 2000 it takes more than the test's worker may (1.2 GB), so a refusal that comes only after
// the decoding shows as a failure of another kind.
constexpr uint32_t kPastAllowance = 10000;
// Past the budget as a one-bit bitmap.
constexpr uint32_t kHugest = 200000;


std::string Be32(uint32_t value) {
    std::string bytes(4, '\0');
    pdf_image_test::PutBigEndian(bytes, 0, value, 4);
    return bytes;
}

// A JPEG 2000 picture stating side x side.
std::string StatingJpx(const std::string& jpx, uint32_t side) { return pdf_image_test::StatingJpx(jpx, side, side); }

using pdf_image_test::StatingJpeg;

// An embedded JBIG2 stream: a page of pageW x pageH (kHuge for both: stated unknown height
// aside), one immediate generic region (MMR) of regionW x regionH, the end of the page.
std::string Jbig2(uint32_t pageW, uint32_t pageH, uint32_t regionW, uint32_t regionH) {
    const auto segment = [](uint32_t number, unsigned char type, const std::string& data) {
        return Be32(number) + static_cast<char>(type) + std::string(1, '\0') + std::string(1, '\x01') +
               Be32(static_cast<uint32_t>(data.size())) + data;
    };
    const std::string page = Be32(pageW) + Be32(pageH) + Be32(0) + Be32(0) + std::string(3, '\0');
    const std::string region = Be32(regionW) + Be32(regionH) + Be32(0) + Be32(0) + std::string(1, '\0') +
                               std::string(1, '\x01') + std::string(8, '\0');
    return segment(0, 48, page) + segment(1, 38, region) + segment(2, 49, "");
}

std::string Deflated(const std::string& data) {
    uLongf size = compressBound(data.size());
    std::string out(size, '\0');
    if (compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                 data.size()) != Z_OK) {
        return {};
    }
    out.resize(size);
    return out;
}

// A picture object: `dict` entries beside its size, its data.
std::string Picture(uint32_t width, uint32_t height, const std::string& dict, const std::string& data) {
    return "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
           std::to_string(height) + " " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
           "\nendstream";
}

// This process's address space may grow by 512 MiB at most from now on: a decoder that allocates
// what a crafted header states fails at once instead of taking the machine's memory.
void CapGrowth() {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    const rlim_t bound = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (512u << 20);
    const rlimit limit{bound, bound};
    ::setrlimit(RLIMIT_AS, &limit);
}

// What a render did.
enum Outcome { kWritten = 10, kRefused = 20, kOtherFailure = 30 };

class PictureBoundTest : public ::testing::Test {
protected:
    PictureBoundTest() : m_settings(pdf_image_test::PopplerSettings(m_dir.path())) {
        EXPECT_TRUE(m_settings);
        fs::create_directories(m_dir.path() / "out");
    }

    std::string Made(const std::string& name, const std::vector<std::string>& options) {
        return pdf_image_test::Plasma(m_dir.path() / name, 3, options);
    }

    // A one-page PDF of `points` x `points` that draws `picture` over the whole page, or whose
    // annotation's appearance draws it (`annotated`); with `encrypted`, encrypted with an owner
    // password only.
    fs::path PageOf(const std::string& name, const std::string& picture, int points, bool encrypted,
                    bool annotated) {
        const fs::path file = m_dir.path() / (name + (encrypted ? "-plain.pdf" : ".pdf"));
        const std::string side = std::to_string(points);
        const std::string draw = "q " + side + " 0 0 " + side + " 0 0 cm /I Do Q";
        if (!annotated) {
            EXPECT_TRUE(pdf_image_test::MakePicturePagePdf(file, points, points, draw, picture));
        } else {
            EXPECT_TRUE(pdf_fixtures::WritePdf(
                file, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + side + " " + side +
                           "] /Annots [6 0 R] /Contents 4 0 R >>",
                       "<< /Length 0 >>\nstream\n\nendstream", picture,
                       "<< /Type /Annot /Subtype /Stamp /Rect [0 0 " + side + " " + side + "] /AP << /N 7 0 R >> >>",
                       "<< /Type /XObject /Subtype /Form /BBox [0 0 " + side + " " + side +
                           "] /Resources << /XObject << /I 5 0 R >> >> /Length " + std::to_string(draw.size()) +
                           " >>\nstream\n" + draw + "\nendstream"}));
        }
        if (!encrypted) return file;
        const fs::path locked = m_dir.path() / (name + ".pdf");
        EXPECT_TRUE(pdf_image_test::MakeOwnerOnlyPdf(file, locked));
        return locked;
    }

    // Renders `pdf` at `dpi` through the page worker, its address space capped at 768 MiB: a
    // decoder that took what a crafted header states would fail there as out of memory, not as
    // a refused picture.
    Outcome RenderThroughWorker(const fs::path& pdf, int dpi, std::string& error, const std::wstring& extension = L"png") {
        const fs::path out = m_dir.path() / "out" / pdf.stem();
        fs::create_directories(out);
        CPdfPageWorker::SetMemoryCap(uint64_t{768} << 20);
        CPdfPageWorker worker;
        std::wstring message;
        worker.onError = [&](int, std::wstring text, std::wstring) { message += text; };
        const size_t written = worker.Render(pdf_image_test::AllPagesRequest(pdf, out, extension, dpi)).size();
        CPdfPageWorker::SetMemoryCap(0);
        error = win32::EncodeUtf8(message);
        const bool nothingLeft = fs::is_empty(out);
        if (written == 1 && message.empty()) return kWritten;
        if (written == 0 && nothingLeft && message == CPdfPageRenderer::kPictureTooLarge) return kRefused;
        return kOtherFailure;
    }

    testing_support::TempDir m_dir;
    std::unique_ptr<poppler::document> m_settings;
};

// A baseline JPEG with a scan for each component, as `jpegtran -scans` writes it: its decoder
// holds every coefficient before the first row, as a progressive one does.
std::string ScanPerComponent(const fs::path& dir, const std::string& jpeg) {
    const fs::path in = dir / "scans-in.jpg";
    const fs::path script = dir / "scans.txt";
    const fs::path out = dir / "scans-out.jpg";
    std::ofstream(in, std::ios::binary) << jpeg;
    std::ofstream(script) << "0;\n1;\n2;\n";
    const std::string command = "jpegtran -scans " + script.string() + " " + in.string() + " > " + out.string();
    if (testing_support::RunProgram({"/bin/sh", "-c", command}) != 0) return {};
    return pdf_fixtures::ReadBytes(out);
}

// Every filter whose data states its own size, and a dictionary alone: a decoder's statement
// that costs more than the allowance and is larger than its dictionary, or that costs more than
// a picture may take, fails the page with that reason before it allocates it; the same pictures
// stating their true size are drawn.
TEST_F(PictureBoundTest, APictureStatingMoreThanItsDictionaryOrTheBudgetFailsItsPage) {
    const std::string jp2 = Made("plasma.jp2", {});
    const std::string j2k = Made("plasma.j2k", {});
    const std::string baseline = Made("plasma.jpg", {"-interlace", "none"});
    const std::string progressive = Made("progressive.jpg", {"-interlace", "Plane"});
    const std::string scans = ScanPerComponent(m_dir.path(), baseline);
    ASSERT_FALSE(jp2.empty() || j2k.empty() || baseline.empty() || progressive.empty() || scans.empty());
    ASSERT_FALSE(StatingJpx(jp2, kHuge).empty());
    ASSERT_FALSE(StatingJpx(j2k, kHuge).empty());
    ASSERT_FALSE(StatingJpeg(progressive, 0xc2, kHuge).empty());
    ASSERT_FALSE(StatingJpeg(scans, 0xc0, kHuge).empty());
    const std::string lie = StatingJpx(jp2, kPastAllowance);
    const std::string rgb = "/ColorSpace /DeviceRGB /BitsPerComponent 8";
    const std::string jpx = rgb + " /Filter /JPXDecode";
    const std::string dct = rgb + " /Filter /DCTDecode";
    const std::string bilevel = "/ColorSpace /DeviceGray /BitsPerComponent 1";
    const std::string ccitt = bilevel + " /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns ";
    const struct {
        const char* name;
        std::string picture;
        Outcome want;
        int points = 40;
        int dpi = 72;
        bool encrypted = false;
        bool annotated = false;
    } kCases[] = {
        {"jp2", Picture(40, 30, jpx, jp2), kWritten},
        {"jp2-states-more", Picture(40, 30, jpx, lie), kRefused},
        // Its colours asked of the picture itself, while the page is looked through.
        {"jp2-states-more-no-colours", Picture(40, 30, "/BitsPerComponent 8 /Filter /JPXDecode", lie), kRefused},
        // A page drawn in bands.
        {"jp2-states-more-banded", Picture(40, 30, jpx, lie), kRefused, 2000, 150},
        // Pictures poppler's own stream decodes: decrypted, or under a second filter.
        {"jp2-encrypted", Picture(40, 30, jpx, jp2), kWritten, 40, 72, true},
        {"jp2-states-more-encrypted", Picture(40, 30, jpx, lie), kRefused, 40, 72, true},
        {"jp2-states-more-under-flate", Picture(40, 30, rgb + " /Filter [/FlateDecode /JPXDecode]", Deflated(lie)),
         kRefused},
        // Drawn by an annotation's appearance.
        {"jp2-annotation", Picture(40, 30, jpx, jp2), kWritten, 40, 72, false, true},
        {"jp2-states-more-annotation", Picture(40, 30, jpx, lie), kRefused, 40, 72, false, true},
        {"jp2-states-more-under-flate-annotation",
         Picture(40, 30, rgb + " /Filter [/FlateDecode /JPXDecode]", Deflated(lie)), kRefused, 40, 72, false, true},
        {"j2k-states-more", Picture(40, 30, jpx, StatingJpx(j2k, kPastAllowance)), kRefused},
        {"jp2-dictionary-agrees-past-budget", Picture(kHuge, kHuge, jpx, StatingJpx(jp2, kHuge)), kRefused},
        {"jpeg", Picture(40, 30, dct, baseline), kWritten},
        {"progressive", Picture(40, 30, dct, progressive), kWritten},
        {"progressive-states-more", Picture(40, 30, dct, StatingJpeg(progressive, 0xc2, kPastAllowance)), kRefused},
        // Held whole past the budget, whatever its dictionary says.
        {"progressive-past-budget", Picture(kHuge, kHuge, dct, StatingJpeg(progressive, 0xc2, kHuge)), kRefused},
        // Held whole as a progressive picture is, though its frame is a baseline one.
        {"scan-per-component", Picture(40, 30, dct, scans), kWritten},
        {"scan-per-component-states-more", Picture(40, 30, dct, StatingJpeg(scans, 0xc0, kPastAllowance)), kRefused},
        {"scan-per-component-past-budget", Picture(19000, 19000, dct, StatingJpeg(scans, 0xc0, 19000)), kRefused},
        {"jbig2", Picture(40, 30, bilevel + " /Filter /JBIG2Decode", Jbig2(40, 30, 40, 30)), kWritten},
        {"jbig2-page-states-more", Picture(40, 30, bilevel + " /Filter /JBIG2Decode", Jbig2(kHuge, kHuge, 40, 30)),
         kRefused},
        {"jbig2-region-states-more",
         Picture(40, 30, bilevel + " /Filter /JBIG2Decode", Jbig2(40, 30, kHuge, kHuge)), kRefused},
        {"ccitt", Picture(40, 30, ccitt + "40 >>", std::string(64, '\0')), kWritten},
        // Its lines are read one at a time: a few hundred kilobytes, drawn as pdftoppm draws them.
        {"ccitt-states-more", Picture(40, 30, ccitt + std::to_string(kHuge) + " >>", std::string(64, '\0')),
         kWritten},
        // Its line buffers are made with the stream, before any drawing call: two of 2 GB.
        {"ccitt-columns-past-allowance", Picture(40, 30, ccitt + "500000000 >>", std::string(64, '\0')), kRefused},
        // A JBIG2 page bitmap is held whole: one past the budget is refused, whatever the
        // dictionary says.
        {"jbig2-page-past-budget",
         Picture(kHugest, kHugest, bilevel + " /Filter /JBIG2Decode", Jbig2(kHugest, kHugest, 40, 30)), kRefused},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.picture.empty());
        std::string error;
        EXPECT_EQ(RenderThroughWorker(PageOf(c.name, c.picture, c.points, c.encrypted, c.annotated), c.dpi, error), c.want) << error;
    }
}

// A bare JPEG 2000 codestream's main header stating `width` x `height` of `comps` eight-bit
// components in tiles of `tileWidth` x `tileHeight`, with the coding and quantization a decoder
// needs to read it, then an empty tile part and its end: what a decoder allocates for is stated
// there, before any sample.
std::string Codestream(uint32_t width, uint32_t height, uint32_t comps, uint32_t tileWidth, uint32_t tileHeight) {
    std::string siz = "\xff\x4f\xff\x51" + std::string(2, '\0') + std::string(2, '\0') + Be32(width) + Be32(height) +
                      Be32(0) + Be32(0) + Be32(tileWidth) + Be32(tileHeight) + Be32(0) + Be32(0) + std::string(2, '\0');
    pdf_image_test::PutBigEndian(siz, 4, 38 + 3 * comps, 2);
    pdf_image_test::PutBigEndian(siz, 40, comps, 2);
    for (uint32_t c = 0; c < comps; ++c) siz += std::string("\x07\x01\x01", 3);
    // One layer, no decomposition, 16 x 16 code blocks; no quantization; one tile part.
    const std::string cod("\xff\x52\x00\x0c\x00\x00\x00\x01\x00\x00\x02\x02\x00\x01", 14);
    const std::string qcd("\xff\x5c\x00\x04\x40\x40", 6);
    const std::string sot("\xff\x90\x00\x0a\x00\x00\x00\x00\x00\x00\x00\x01", 12);
    return siz + cod + qcd + sot + "\xff\x93\xff\xd9";
}

// A JBIG2 segment of `type` for page 1 (0: none, as in globals).
std::string Segment(uint32_t number, unsigned char type, int page, const std::string& data) {
    return Be32(number) + static_cast<char>(type) + std::string(1, '\0') + std::string(1, static_cast<char>(page)) +
           Be32(static_cast<uint32_t>(data.size())) + data;
}

// A pattern dictionary segment: GRAYMAX + 1 patterns of `side` x `side`.
std::string PatternDictionary(uint32_t number, int page, uint32_t grayMax, unsigned char side) {
    return Segment(number, 16, page, std::string(1, '\x01') + static_cast<char>(side) + static_cast<char>(side) +
                                         Be32(grayMax) + std::string(16, '\0'));
}

// A one-page PDF of 40 x 40 points: its page's `resources` and `content`, the picture object
// `picture` as object 5, then `more` objects (6, 7, ...).
fs::path PathPdf(const fs::path& file, const std::string& resources, const std::string& content,
                 const std::string& picture, const std::vector<std::string>& more = {}) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 40] /Resources << " + resources + " >> /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream", picture};
    objects.insert(objects.end(), more.begin(), more.end());
    EXPECT_TRUE(pdf_fixtures::WritePdf(file, objects));
    return file;
}

// A stream object of `data`, its dictionary's other entries `dict`.
std::string StreamObject(const std::string& data, const std::string& dict = "") {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string Form(const std::string& resources, const std::string& content, const std::string& extra = "") {
    return StreamObject(content, "/Type /XObject /Subtype /Form /BBox [0 0 40 40] " + extra + " /Resources << " + resources + " >>");
}

constexpr const char* kDrawPicture = "q 40 0 0 30 0 0 cm /I Do Q";

// Every path by which a page reaches a picture: a picture stating more than its dictionary,
// past the allowance and within the budget, is refused however it is drawn (poppler's own JPEG
// 2000 stream decodes what it states as soon as the page asks its parameters, before the
// device sees the picture), and the same picture stating its true size is drawn.
TEST_F(PictureBoundTest, APictureStatingMoreIsRefusedWhateverPathDrawsIt) {
    const std::string jp2 = Made("path.jp2", {});
    ASSERT_FALSE(jp2.empty());
    const std::string jpx = "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode";
    const std::string xobject = "/XObject << /I 5 0 R >>";
    const std::string tiling = StreamObject(kDrawPicture, "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 40 30] "
                                                    "/XStep 40 /YStep 30 /Resources << " + xobject + " >>");
    const std::string fillWithPattern = "/Pattern cs /P0 scn 0 0 40 40 re f";
    const std::string type3 = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 40 40] /FontMatrix [0.025 0 0 0.025 0 0] "
                              "/CharProcs << /a 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
                              "/FirstChar 97 /LastChar 97 /Widths [40] /Resources << " + xobject + " >> >>";
    std::vector<std::string> deepForms;
    for (int i = 0; i < 10; ++i) {
        deepForms.push_back(i < 9 ? Form("/XObject << /F " + std::to_string(7 + i) + " 0 R >>", "/F Do")
                                  : Form(xobject, kDrawPicture));
    }
    const struct {
        const char* name;
        std::string resources;
        std::string content;
        std::vector<std::string> more;
    } kPaths[] = {
        {"page", xobject, kDrawPicture, {}},
        {"tiling-pattern", "/Pattern << /P0 6 0 R >>", fillWithPattern, {tiling}},
        {"pattern-in-form", "/XObject << /F 7 0 R >>", "/F Do",
         {tiling, Form("/Pattern << /P0 6 0 R >>", fillWithPattern)}},
        {"type3-glyph", "/Font << /T0 6 0 R >>", "BT /T0 40 Tf (a) Tj ET",
         {type3, StreamObject("40 0 d0 40 0 0 30 0 0 cm /I Do")}},
        {"soft-mask-group", "/ExtGState << /G0 6 0 R >>", "/G0 gs 0 0 1 rg 0 0 40 40 re f",
         {"<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 7 0 R >> >>",
          Form(xobject, kDrawPicture, "/Group << /S /Transparency /CS /DeviceRGB >>")}},
        {"ten-forms-deep", "/XObject << /F 6 0 R >>", "/F Do", deepForms},
    };
    for (const bool states : {false, true}) {
        const std::string data = states ? StatingJpx(jp2, kPastAllowance) : jp2;
        ASSERT_FALSE(data.empty());
        // With no colour space named, the page asks the picture its colours before drawing it;
        // under a second filter the picture is poppler's own stream, decoded as its parameters
        // are asked.
        const struct {
            const char* suffix;
            std::string dict;
            std::string data;
        } kForms[] = {
            {"", jpx, data},
            {"-no-colours", "/BitsPerComponent 8 /Filter /JPXDecode", data},
            {"-under-flate", "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/FlateDecode /JPXDecode]",
             Deflated(data)},
        };
        for (const auto& form : kForms) {
            for (const auto& path : kPaths) {
                const std::string name = std::string(path.name) + form.suffix + (states ? "-states-more" : "");
                SCOPED_TRACE(name);
                std::string error;
                const fs::path pdf = PathPdf(m_dir.path() / (name + ".pdf"), path.resources, path.content,
                                             Picture(40, 30, form.dict, form.data), path.more);
                EXPECT_EQ(RenderThroughWorker(pdf, 72, error), states ? kRefused : kWritten) << error;
            }
        }
        // Inline, in the page's content, a tiling pattern's, a Type3 glyph's and a form's.
        const std::string inlined = "q 40 0 0 30 0 0 cm BI /W 40 /H 30 /CS /RGB /BPC 8 /F /JPXDecode ID\n" + data + "\nEI Q";
        const std::string inlineTiling = StreamObject(inlined, "/PatternType 1 /PaintType 1 /TilingType 1 "
                                                               "/BBox [0 0 40 30] /XStep 40 /YStep 30 /Resources << >>");
        const std::string inlineType3 = "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 40 40] /FontMatrix [0.025 0 0 0.025 0 0] "
                                        "/CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
                                        "/FirstChar 97 /LastChar 97 /Widths [40] >>";
        const struct {
            const char* name;
            std::string resources;
            std::string content;
            std::string object5;
            std::vector<std::string> more;
        } kInline[] = {
            {"inline", "", inlined, "<< >>", {}},
            {"inline-in-tiling-pattern", "/Pattern << /P0 5 0 R >>", fillWithPattern, inlineTiling, {}},
            {"inline-in-type3-glyph", "/Font << /T0 5 0 R >>", "BT /T0 40 Tf (a) Tj ET", inlineType3,
             {StreamObject("40 0 d0 " + inlined)}},
            {"inline-in-form", "/XObject << /F 5 0 R >>", "/F Do", Form("", inlined), {}},
        };
        for (const auto& c : kInline) {
            const std::string name = std::string(c.name) + (states ? "-states-more" : "");
            SCOPED_TRACE(name);
            std::string error;
            const fs::path pdf = PathPdf(m_dir.path() / (name + ".pdf"), c.resources, c.content, c.object5, c.more);
            EXPECT_EQ(RenderThroughWorker(pdf, 72, error), states ? kRefused : kWritten) << error;
        }
    }
}

// An image mask filled with a pattern is drawn as the page's soft mask, then the pattern: a JBIG2
// mask whose page states more than its dictionary, past the allowance, is refused there too,
// and one stating its true size is drawn.
TEST_F(PictureBoundTest, AnImageMaskFilledWithAPatternIsBoundAsAnyPicture) {
    const std::string mask = "/ImageMask true /Filter /JBIG2Decode";
    const std::string pattern = StreamObject("0 0 1 rg 0 0 20 20 re f", "/PatternType 1 /PaintType 1 /TilingType 1 "
                                                                       "/BBox [0 0 20 20] /XStep 20 /YStep 20 /Resources << >>");
    // 30000 x 30000 one-bit samples: 112 MB.
    for (const uint32_t side : {40u, 30000u}) {
        SCOPED_TRACE(side);
        const std::string name = "pattern-mask-" + std::to_string(side);
        const fs::path pdf = PathPdf(m_dir.path() / (name + ".pdf"), "/XObject << /I 5 0 R >> /Pattern << /P0 6 0 R >>",
                                     "/Pattern cs /P0 scn " + std::string(kDrawPicture),
                                     Picture(40, 30, mask, Jbig2(side, side, 40, 30)), {pattern});
        std::string error;
        EXPECT_EQ(RenderThroughWorker(pdf, 72, error), side == 40 ? kWritten : kRefused) << error;
    }
}

// A one-page PDF of 40 x 40 points whose content is `contents`, one stream each, every stream's
// dictionary also holding `streamDict`; the page's resources `resources`, then `more` objects
// (numbered after the content streams).
fs::path ContentsPdf(const fs::path& file, const std::vector<std::string>& contents, const std::string& streamDict,
                     const std::string& resources = "", const std::vector<std::string>& more = {}) {
    std::string refs;
    for (size_t i = 0; i < contents.size(); ++i) refs += std::to_string(4 + i) + " 0 R ";
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 40] /Resources << " +
                                            resources + " >> /Contents [" + refs + "] >>"};
    for (const std::string& content : contents) objects.push_back(StreamObject(content, streamDict));
    objects.insert(objects.end(), more.begin(), more.end());
    EXPECT_TRUE(pdf_fixtures::WritePdf(file, objects));
    return file;
}

// Content and file shapes a reader of its own beside poppler's could part from: an inline
// picture's dictionary split from its data across two content streams, in a stream whose
// dictionary holds a key poppler ignores, after many entries, a stray number, an operator or a
// long comment; a JPEG found after 70,000 bytes of nothing; a page whose graphics state names an
// object the cross-reference table lacks, so poppler rebuilds the table while drawing it. Each
// picture stating more than its dictionary fails its page as a refused picture, whatever led
// its decoder there, and the same picture stating its true size is drawn.
TEST_F(PictureBoundTest, ADecoderStatingMoreIsRefusedWhereverTheFileLeadsIt) {
    const std::string jp2 = Made("shape.jp2", {});
    const std::string progressive = Made("shape.jpg", {"-interlace", "Plane"});
    ASSERT_FALSE(jp2.empty() || progressive.empty());
    std::string many;
    for (int i = 0; i < 70; ++i) many += "/K" + std::to_string(i) + " 0 ";
    const std::string comment = "%" + std::string(3 << 20, 'c') + "\n";
    const std::string nothing(70000, '\0');
    for (const bool states : {false, true}) {
        const std::string data = states ? StatingJpx(jp2, kHuge) : jp2;
        const std::string jpeg = nothing + (states ? StatingJpeg(progressive, 0xc2, 24000) : progressive);
        ASSERT_FALSE(data.empty() || jpeg.size() == nothing.size());
        const auto inlined = [&data](const std::string& before) {
            return "q 40 0 0 30 0 0 cm BI " + before + "/W 40 /H 30 /CS /RGB /BPC 8 /F /JPXDecode ID\n" + data + "\nEI Q";
        };
        const struct {
            const char* name;
            std::vector<std::string> contents;
            std::string streamDict;
            std::string resources = "";
            std::vector<std::string> more = {};
        } kShapes[] = {
            {"split-across-streams",
             {"q 40 0 0 30 0 0 cm BI /W 40 /H 30 /CS /RGB /BPC 8 /F /JPXDecode", "ID\n" + data + "\nEI Q"}, ""},
            {"stream-key-poppler-ignores", {inlined("")}, "/N 1"},
            {"seventy-entries-first", {inlined(many)}, ""},
            {"stray-number", {inlined("7 ")}, ""},
            {"operator-as-value", {inlined("/Foo Bar ")}, ""},
            {"long-comment", {inlined(comment)}, ""},
            {"jpeg-after-nothing", {kDrawPicture}, "", "/XObject << /I 5 0 R >>",
             {Picture(40, 30, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode", jpeg)}},
            {"table-rebuilt-while-drawn", {"/G0 gs " + std::string(kDrawPicture)}, "",
             "/XObject << /I 5 0 R >> /ExtGState << /G0 99 0 R >>",
             {Picture(40, 30, "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode", data)}},
        };
        for (const auto& shape : kShapes) {
            const std::string name = std::string(shape.name) + (states ? "-states-more" : "");
            SCOPED_TRACE(name);
            std::string error;
            const fs::path pdf = ContentsPdf(m_dir.path() / (name + ".pdf"), shape.contents, shape.streamDict,
                                             shape.resources, shape.more);
            EXPECT_EQ(RenderThroughWorker(pdf, 72, error), states ? kRefused : kWritten) << error;
        }
    }
}

// What a decoder allocates before any sample, beyond the picture's sides: a JPEG 2000
// codestream's components and tiles, a JBIG2 pattern dictionary's patterns (in the picture's
// data or in its globals), a soft mask's JPEG frame. Each such picture fails its page.
TEST_F(PictureBoundTest, WhatADecoderAllocatesBeforeAnySampleIsChecked) {
    const std::string baseline = Made("mask.jpg", {"-colorspace", "Gray", "-interlace", "none"});
    const std::string progressive = Made("mask-progressive.jpg", {"-colorspace", "Gray", "-interlace", "Plane"});
    ASSERT_FALSE(baseline.empty() || progressive.empty());
    ASSERT_FALSE(StatingJpeg(progressive, 0xc2, kPastAllowance).empty());
    const std::string rgb = "/ColorSpace /DeviceRGB /BitsPerComponent 8";
    const std::string jbig2 = "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode";
    const std::string page = Be32(40) + Be32(30) + Be32(0) + Be32(0) + std::string(3, '\0');
    const std::string patterns = PatternDictionary(1, 1, 0x3ffff, 255);
    const std::string raw(40 * 30 * 3, '\x80');
    const struct {
        const char* name;
        std::string picture;
        std::vector<std::string> more;
        Outcome want;
    } kCases[] = {
        {"jpx-many-components", Picture(2000, 1500, rgb + " /Filter /JPXDecode", Codestream(2000, 1500, 170, 2000, 1500)),
         {}, kRefused},
        {"jpx-many-tiles", Picture(2000, 1500, rgb + " /Filter /JPXDecode", Codestream(2000, 1500, 3, 8, 6)), {},
         kRefused},
        {"jbig2-patterns", Picture(40, 30, jbig2, Segment(0, 48, 1, page) + patterns + Segment(2, 49, 1, "")), {},
         kRefused},
        {"jbig2-global-patterns",
         Picture(40, 30, jbig2 + " /DecodeParms << /JBIG2Globals 6 0 R >>", Segment(2, 48, 1, page) + Segment(3, 49, 1, "")),
         {StreamObject(PatternDictionary(1, 0, 0x3ffff, 255))},
         kRefused},
        {"soft-mask-jpeg-states-more", Picture(40, 30, rgb + " /SMask 6 0 R", raw),
         {Picture(40, 30, "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode",
                  StatingJpeg(progressive, 0xc2, kPastAllowance))},
         kRefused},
        {"soft-mask-jpeg", Picture(40, 30, rgb + " /SMask 6 0 R", raw),
         {Picture(40, 30, "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode", baseline)}, kWritten},
        // Splash holds a soft mask whole, eight bits a sample, however its data is read.
        {"soft-mask-past-budget", Picture(40, 30, rgb + " /SMask 6 0 R", raw),
         {Picture(46341, 46341, "/ColorSpace /DeviceGray /BitsPerComponent 8", "")}, kRefused},
        // A small halftone's patterns.
        {"jbig2-few-patterns",
         Picture(40, 30, jbig2, Segment(0, 48, 1, page) + PatternDictionary(1, 1, 15, 4) + Segment(2, 49, 1, "")), {},
         kWritten},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const fs::path pdf = PathPdf(m_dir.path() / (std::string(c.name) + ".pdf"), "/XObject << /I 5 0 R >>",
                                     kDrawPicture, c.picture, c.more);
        EXPECT_EQ(RenderThroughWorker(pdf, 72, error), c.want) << error;
    }
}

// A complete Flate picture of `width` x `height` sixteen-bit RGB samples in bands of grey: each
// band's rows compressed once and repeated, each row starting a block of its own.
std::string BandedFlate(uint32_t width, uint32_t height, uint32_t bands) {
    std::string out;
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK) return {};
    unsigned char chunk[1 << 16];
    const auto put = [&](const std::string& in, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        std::string made;
        do {
            z.next_out = chunk;
            z.avail_out = sizeof chunk;
            deflate(&z, flush);
            made.append(reinterpret_cast<char*>(chunk), sizeof chunk - z.avail_out);
        } while (z.avail_out == 0);
        return made;
    };
    // The stream's header, before the first row.
    out = put("", Z_NO_FLUSH);
    uLong check = adler32(0, nullptr, 0);
    const size_t rowBytes = size_t{width} * 6;
    for (uint32_t band = 0; band < bands; ++band) {
        const std::string row(rowBytes, static_cast<char>(band * 255 / std::max(bands - 1, 1u)));
        const std::string once = put(row, Z_FULL_FLUSH);
        const uLong rowCheck = adler32(1, reinterpret_cast<const Bytef*>(row.data()), static_cast<uInt>(row.size()));
        const uint32_t rows = height / bands + (band + 1 == bands ? height % bands : 0);
        // The first row went through the stream; the others are its compressed bytes again.
        check = adler32_combine(check, rowCheck, static_cast<z_off_t>(rowBytes));
        out += once;
        for (uint32_t r = 1; r < rows; ++r) {
            out += once;
            check = adler32_combine(check, rowCheck, static_cast<z_off_t>(rowBytes));
        }
    }
    out += put("", Z_FINISH);
    deflateEnd(&z);
    // The stream's own check covered the rows it saw: the trailer is made for every row.
    if (out.size() < 4) return {};
    pdf_image_test::PutBigEndian(out, out.size() - 4, static_cast<uint32_t>(check), 4);
    return out;
}

// `picture` (a PPM or any picture ImageMagick reads) as JPEG 2000 in tiles of `tile` x `tile`,
// written by openjpeg's own encoder.
std::string TiledJpx(const fs::path& dir, const std::string& name, int tile) {
    const fs::path ppm = dir / (name + ".ppm");
    const fs::path jp2 = dir / (name + ".jp2");
    if (pdf_image_test::Plasma(ppm, 5, {"-resize", "2500x1700!"}).empty()) return {};
    const std::string tiles = std::to_string(tile) + "," + std::to_string(tile);
    if (testing_support::RunProgram({"opj_compress", "-i", ppm.string(), "-o", jp2.string(), "-t", tiles}) != 0) return {};
    return pdf_fixtures::ReadBytes(jp2);
}

// Pictures pdftoppm draws are drawn, and as it draws them, on each side of every rule: pictures a
// little or twice larger than their dictionaries, a JPEG stating far more whose decoder reads a
// few rows at a time (each costs little, whatever it states), a JPEG 2000 picture in a fine grid
// of tiles, a picture in a hidden layer before a smaller one, and a complete Flate picture past
// the budget, which is read row by row and never held whole.
TEST_F(PictureBoundTest, PicturesPdftoppmDrawsAreDrawnAsItDrawsThem) {
    const std::string jpeg = Made("taller.jpg", {"-resize", "200x160!", "-interlace", "none"});
    const std::string jp2 = Made("taller.jp2", {"-resize", "200x150!"});
    const std::string larger = Made("larger.jpg", {"-resize", "230x170!", "-interlace", "none"});
    const std::string twiceJpeg = Made("twice.jpg", {"-resize", "400x300!", "-interlace", "none"});
    const std::string twiceJp2 = Made("twice.jp2", {"-resize", "400x300!"});
    const std::string plain = Made("plain.jp2", {});
    const std::string upright = Made("upright.jp2", {"-rotate", "90"});
    const std::string baseline = Made("plain.jpg", {"-interlace", "none"});
    const std::string tiles32 = TiledJpx(m_dir.path(), "tiles32", 32);
    ASSERT_FALSE(jpeg.empty() || jp2.empty() || larger.empty() || twiceJpeg.empty() || twiceJp2.empty() ||
                 plain.empty() || upright.empty() || baseline.empty() || tiles32.empty());
    // 2.1 GB of samples, past the budget of a picture held whole.
    const std::string flate = BandedFlate(18919, 18919, 5);
    ASSERT_FALSE(flate.empty());
    const std::string rgb = "/ColorSpace /DeviceRGB /BitsPerComponent 8";
    const std::string dct = rgb + " /Filter /DCTDecode";
    const std::string jpx = rgb + " /Filter /JPXDecode";
    // A layer that is off, its picture larger than the visible one after it.
    const std::string draw = "q 40 0 0 40 0 0 cm /H Do Q q 40 0 0 40 0 0 cm /I Do Q";
    const std::vector<std::string> hidden = {
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R] /D << /OFF [5 0 R] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 40] /Resources << /XObject << /H 6 0 R /I 7 0 R >> >> "
        "/Contents 4 0 R >>",
        StreamObject(draw), "<< /Type /OCG /Name (hidden) >>",
        Picture(400, 300, rgb + " /OC 5 0 R /Filter [/FlateDecode /JPXDecode]", Deflated(twiceJp2)),
        Picture(200, 150, jpx, jp2)};
    const struct {
        const char* name;
        std::string picture;
        int dpi;
        std::vector<std::string> objects = {};  // the whole file, when not one page of `picture`
    } kCases[] = {
        {"jpeg-taller", Picture(200, 150, dct, jpeg), 360},
        {"jp2-taller", Picture(200, 140, jpx, jp2), 360},
        {"jp2-taller-than-its-dictionary", Picture(40, 30, jpx, upright), 360},
        {"jp2-wider-than-its-dictionary", Picture(30, 40, jpx, plain), 360},
        {"jp2-taller-under-flate", Picture(40, 30, rgb + " /Filter [/FlateDecode /JPXDecode]", Deflated(upright)), 360},
        {"jpeg-a-little-larger", Picture(200, 150, dct, larger), 360},
        {"jpeg-twice-larger", Picture(200, 150, dct, twiceJpeg), 360},
        {"jp2-twice-larger", Picture(200, 150, jpx, twiceJp2), 360},
        {"jp2-twice-larger-under-flate", Picture(200, 150, rgb + " /Filter [/FlateDecode /JPXDecode]", Deflated(twiceJp2)),
         360},
        {"jpeg-states-far-more", Picture(40, 30, dct, StatingJpeg(baseline, 0xc0, kHuge)), 360},
        {"jp2-tiles-of-32", Picture(2500, 1700, jpx, tiles32), 144},
        {"jp2-hidden-before-a-smaller-one", "", 360, hidden},
        {"flate-past-budget",
         Picture(18919, 18919, "/ColorSpace /DeviceRGB /BitsPerComponent 16 /Filter /FlateDecode", flate), 36},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const fs::path pdf = m_dir.path() / (std::string(c.name) + ".pdf");
        if (c.objects.empty()) {
            PathPdf(pdf, "/XObject << /I 5 0 R >>", "q 40 0 0 40 0 0 cm /I Do Q", c.picture);
        } else {
            ASSERT_TRUE(pdf_fixtures::WritePdf(pdf, c.objects));
        }
        std::string error;
        ASSERT_EQ(RenderThroughWorker(pdf, c.dpi, error, L"bmp"), kWritten) << error;
        const fs::path out = m_dir.path() / "out" / pdf.stem();
        ASSERT_FALSE(fs::is_empty(out));
        const std::string ours = pdf_fixtures::ReadBytes(fs::directory_iterator(out)->path());
        const std::string theirs = pdf_image_test::Pdftoppm(pdf, c.dpi, m_dir.path() / (std::string(c.name) + "-theirs"));
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(pdf_image_test::DifferentPixels(ours, theirs), 0);
    }
}

// A picture refused as the document opens fails only the pages that draw it: pages that name it
// in the dictionary they share without drawing it, and pages drawn after one that drew it, are
// drawn, whole or in bands.
TEST_F(PictureBoundTest, ARefusedPictureFailsOnlyThePagesThatDrawIt) {
    const std::string jp2 = Made("shared.jp2", {});
    ASSERT_FALSE(jp2.empty());
    const std::string jpx = "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode";
    const auto page = [](int content) {
        return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 30] /Resources 3 0 R /Contents " +
               std::to_string(content) + " 0 R >>";
    };
    const fs::path pdf = m_dir.path() / "shared.pdf";
    ASSERT_TRUE(pdf_fixtures::WritePdf(
        pdf, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R 5 0 R 6 0 R] /Count 3 >>",
              "<< /XObject << /I 7 0 R /H 8 0 R /F 11 0 R >> >>", page(9), page(10), page(12),
              Picture(40, 30, jpx, jp2), Picture(40, 30, jpx, StatingJpx(jp2, kHuge)),
              StreamObject("q 40 0 0 30 0 0 cm /I Do Q"), StreamObject("q 40 0 0 30 0 0 cm /H Do Q"),
              Form("/XObject << /I 7 0 R >>", "q 40 0 0 30 0 0 cm /I Do Q"), StreamObject("/F Do")}));
    // Page, drawn in bands, refused.
    const struct {
        int page;
        bool banded;
        bool refused;
    } kSteps[] = {{0, false, false}, {1, false, true}, {0, false, false}, {1, true, true},
                  {2, true, false},  {2, false, false}, {1, false, true},  {0, true, false}};
    const pid_t child = ::fork();
    if (child == 0) {
        CapGrowth();
        PdfCoreDocument core(pdf.string());
        int failed = 0;
        for (size_t i = 0; i < std::size(kSteps); ++i) {
            const auto& step = kSteps[i];
            bool drawn = false;
            if (step.banded) {
                const auto bands = core.DrawInBands(step.page, 72, 40, 30, 0, Gdiplus::encode::Layout::kRgb, nullptr, 8,
                                                    [](const RenderedPage&, int) { return true; });
                drawn = bands == PdfCoreDocument::Bands::kDrawn || bands == PdfCoreDocument::Bands::kWhole;
            } else {
                RenderedPage* rendered = core.Draw(step.page, 72, 40, 30, 0, Gdiplus::encode::Layout::kRgb);
                drawn = rendered != nullptr;
                delete rendered;
            }
            if (drawn == step.refused || core.PictureRefused() != step.refused) failed |= 1 << i;
        }
        _exit(failed);
    }
    ASSERT_GT(child, 0);
    // Each bit a step that went otherwise.
    EXPECT_EQ(testing_support::WaitWithDeadline(child, 120), 0);
}

}  // namespace

namespace {

// A picture's dictionary of `width` x `height` in RGB.
std::unique_ptr<Dict> RgbPicture(int width, int height) {
    auto dict = std::make_unique<Dict>(static_cast<XRef*>(nullptr));
    dict->add("Width", Object(width));
    dict->add("Height", Object(height));
    dict->add("ColorSpace", Object(objName, "DeviceRGB"));
    return dict;
}

// The bound's rules, each from both sides, as decoders' statements reach them while a page is
// drawn: what costs little is drawn whatever it states; past that, a statement its dictionary
// contradicts, or a cost past the budget, is refused.
TEST(PictureBoundRulesTest, EachRuleRefusesWhatItMustAndLetsThroughWhatCostsLittleOrAgrees) {
    const struct {
        const char* name;
        int dictWidth, dictHeight;  // the picture being drawn
        bool jpx;                   // a JPEG 2000 header, else a JPEG frame
        uint64_t width, height, comps, tiles;
        bool heldWhole;  // a JPEG's coefficients held before its first row
        bool fits;
    } kCases[] = {
        {"jpx agrees", 2500, 1700, true, 2500, 1700, 3, 1, false, true},
        {"jpx twice larger, costing little", 200, 150, true, 400, 300, 3, 1, false, true},
        {"jpx larger, past the allowance", 40, 30, true, 6000, 6000, 3, 1, false, false},
        {"jpx agrees past the allowance", 6000, 6000, true, 6000, 6000, 3, 1, false, true},
        {"jpx more components than its colour space", 6000, 6000, true, 6000, 6000, 6, 1, false, false},
        {"jpx past the budget", 30000, 30000, true, 30000, 30000, 1, 1, false, false},
        // The grid a 32 x 32 tiling rounds up to, and a grid whose tiles cost more than the budget.
        {"jpx in tiles of 32", 2500, 1700, true, 2500, 1700, 3, 79 * 54, false, true},
        {"jpx in tiles of 2", 2000, 1500, true, 2000, 1500, 3, 1000 * 750, false, false},
        {"jpeg read by rows states far more", 40, 30, false, 60000, 60000, 3, 0, false, true},
        {"jpeg held whole, costing little", 200, 150, false, 230, 170, 3, 0, true, true},
        {"jpeg held whole, larger past the allowance", 40, 30, false, 6000, 6000, 3, 0, true, false},
        {"jpeg held whole, agreeing past the budget", 19000, 19000, false, 19000, 19000, 3, 0, true, false},
        {"jpeg read by rows, agreeing past the budget", 19000, 19000, false, 19000, 19000, 3, 0, false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const picturebound::Drawing drawing;
        const std::unique_ptr<Dict> dict = RgbPicture(c.dictWidth, c.dictHeight);
        const picturebound::Picture picture(dict.get());
        EXPECT_EQ(c.jpx ? picturebound::JpxFits(c.width, c.height, c.comps, c.tiles)
                        : picturebound::JpegFits(c.width, c.height, c.comps, c.heldWhole),
                  c.fits);
        EXPECT_EQ(picturebound::Refused(), !c.fits);
    }
    // Outside a drawing nothing is bound.
    EXPECT_TRUE(picturebound::JpxFits(30000, 30000, 1, 1));
}

// The decoders' header reads are stood in for by the page worker alone: the window's process (and
// every other program and plug-in beside it) binds every library (gdk-pixbuf, libtiff,
// ImageMagick's coders) to libjpeg's and openjpeg's own.
TEST(PictureBoundRulesTest, OnlyThePageWorkerStandsInForTheDecodersHeaderReads) {
    const fs::path worker = fs::canonical(PELLORA_PDFWORKER_PATH);
    const auto isProgram = [](const fs::path& file) {
        char magic[4] = {};
        std::ifstream(file, std::ios::binary).read(magic, sizeof magic);
        return std::string(magic, sizeof magic) == "\x7f" "ELF";
    };
    int programs = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(PELLORA_PROGRAM).parent_path())) {
        if (!entry.is_regular_file() || !isProgram(entry.path())) continue;
        SCOPED_TRACE(entry.path().string());
        ++programs;
        std::string symbols;
        ASSERT_EQ(testing_support::RunProgramCapture({"nm", "-D", "--defined-only", entry.path().string()}, symbols), 0);
        const bool standsIn = fs::canonical(entry.path()) == worker;
        for (const char* name : {" jpeg_read_header\n", " opj_read_header\n"}) {
            EXPECT_EQ(symbols.find(name) != std::string::npos, standsIn) << name;
        }
    }
    EXPECT_GT(programs, 2);
}

// Frames nest: a picture's frame holds while it lives, and the frame it found is back when it
// ends, however large or small either is.
TEST(PictureBoundRulesTest, APicturesFrameHoldsWhileItLivesAndTheOneBeforeComesBackAfter) {
    const picturebound::Drawing drawing;
    constexpr size_t kBlock = size_t{150} << 20;
    EXPECT_TRUE(picturebound::AllocationFits(kBlock * 100));  // no picture: the page's own blocks
    {
        const std::unique_ptr<Dict> large = RgbPicture(6000, 6000);
        const picturebound::Picture outer(large.get());
        EXPECT_TRUE(picturebound::AllocationFits(kBlock));
        EXPECT_TRUE(picturebound::JpxFits(6000, 6000, 3, 1));
        {
            const std::unique_ptr<Dict> small = RgbPicture(40, 30);
            const picturebound::Picture inner(small.get());
            EXPECT_FALSE(picturebound::AllocationFits(kBlock));
        }
        EXPECT_TRUE(picturebound::AllocationFits(kBlock));
        EXPECT_TRUE(picturebound::JpxFits(6000, 6000, 3, 1));
    }
    EXPECT_TRUE(picturebound::AllocationFits(kBlock * 100));
    EXPECT_EQ(picturebound::Refusals(), 1u);
}

}  // namespace
