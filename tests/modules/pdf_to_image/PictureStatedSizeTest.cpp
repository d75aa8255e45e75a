#include "PictureStatedSize.h"

#include <gtest/gtest.h>
#include <poppler/cpp/poppler-document.h>

#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CPdfPageRenderer.h"
#include "ChildProgram.h"
#include "GsTestSupport.h"
#include "PdfFixtures.h"
#include "PdfImageFixtures.h"
#include "TempDir.h"
#include "Utf.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kHuge = 60000;

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void PutBe(std::string& bytes, size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * (size - 1 - i)));
}

std::string Be32(uint32_t value) {
    std::string bytes(4, '\0');
    PutBe(bytes, 0, value, 4);
    return bytes;
}

// A JPEG 2000 picture whose codestream (and JP2 header, when there is one) states side x side,
// in one tile, as a crafted file does.
std::string StatingJpx(std::string jpx, uint32_t side) {
    const size_t siz = jpx.find("\xff\x51");
    if (siz == std::string::npos) return {};
    for (size_t field : {6, 10, 22, 26}) PutBe(jpx, siz + field, side, 4);  // Xsiz, Ysiz, XTsiz, YTsiz
    const size_t ihdr = jpx.find("ihdr");
    if (ihdr != std::string::npos) {
        PutBe(jpx, ihdr + 4, side, 4);
        PutBe(jpx, ihdr + 8, side, 4);
    }
    return jpx;
}

// A JPEG whose frame (`sof`: 0xc0 baseline, 0xc2 progressive) states side x side.
std::string StatingJpeg(std::string jpeg, unsigned char sof, uint32_t side) {
    const size_t frame = jpeg.find(std::string("\xff") + static_cast<char>(sof));
    if (frame == std::string::npos) return {};
    PutBe(jpeg, frame + 5, side, 2);
    PutBe(jpeg, frame + 7, side, 2);
    return jpeg;
}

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

// What a render did, as the child process that ran it tells.
enum Outcome { kWritten = 10, kRefused = 20, kOtherFailure = 30, kNoChild = -1 };

class PictureStatedSizeTest : public ::testing::Test {
protected:
    PictureStatedSizeTest() : m_settings(pdf_image_test::PopplerSettings(m_dir.path())) {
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

    // Renders `pdf` at `dpi` in a child whose address space may grow by 512 MiB at most: a
    // decoder that allocates what a crafted header states fails there at once instead of taking
    // the machine's memory.
    Outcome RenderInChild(const fs::path& pdf, int dpi, std::string& error) {
        const fs::path out = m_dir.path() / "out" / pdf.stem();
        const fs::path said = m_dir.path() / (pdf.stem().string() + ".error");
        fs::create_directories(out);
        const pid_t child = ::fork();
        if (child == 0) {
            long pages = 0;
            std::ifstream("/proc/self/statm") >> pages;
            const rlim_t bound = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (512u << 20);
            const rlimit limit{bound, bound};
            ::setrlimit(RLIMIT_AS, &limit);
            CPdfPageRenderer renderer;
            std::wstring message;
            renderer.onError = [&](int, std::wstring text, std::wstring) { message += text; };
            PdfRenderRequest request;
            request.sourcePath = gs_test::Wide(pdf);
            request.extension = L"png";
            request.outputFolder = gs_test::Wide(out) + L"/";
            request.dpi = dpi;
            request.rangeText = L"1-";
            const size_t written = renderer.Render(request).size();
            std::ofstream(said) << win32::EncodeUtf8(message);
            const bool nothingLeft = fs::is_empty(out);
            if (written == 1 && message.empty()) _exit(kWritten);
            if (written == 0 && nothingLeft && message == CPdfPageRenderer::kPictureTooLarge) _exit(kRefused);
            _exit(kOtherFailure);
        }
        if (child < 0) return kNoChild;
        const int status = testing_support::WaitWithDeadline(child, 120);
        error = ReadFile(said);
        return static_cast<Outcome>(status);
    }

    testing_support::TempDir m_dir;
    std::unique_ptr<poppler::document> m_settings;
};

// Every filter whose data states its own size, and a dictionary alone: a statement larger than
// the dictionary's size or than a picture may take fails the page with that reason before any
// decoder allocates it; the same pictures stating their true size are drawn.
TEST_F(PictureStatedSizeTest, APictureStatingMoreThanItsDictionaryOrTheBudgetFailsItsPage) {
    const std::string jp2 = Made("plasma.jp2", {});
    const std::string j2k = Made("plasma.j2k", {});
    const std::string baseline = Made("plasma.jpg", {"-interlace", "none"});
    const std::string progressive = Made("progressive.jpg", {"-interlace", "Plane"});
    ASSERT_FALSE(jp2.empty() || j2k.empty() || baseline.empty() || progressive.empty());
    ASSERT_FALSE(StatingJpx(jp2, kHuge).empty());
    ASSERT_FALSE(StatingJpx(j2k, kHuge).empty());
    ASSERT_FALSE(StatingJpeg(baseline, 0xc0, kHuge).empty());
    ASSERT_FALSE(StatingJpeg(progressive, 0xc2, kHuge).empty());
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
        {"jp2-states-more", Picture(40, 30, jpx, StatingJpx(jp2, kHuge)), kRefused},
        // Its colours asked of the picture itself, while the page is looked through.
        {"jp2-states-more-no-colours", Picture(40, 30, "/BitsPerComponent 8 /Filter /JPXDecode", StatingJpx(jp2, kHuge)),
         kRefused},
        // A page drawn in bands.
        {"jp2-states-more-banded", Picture(40, 30, jpx, StatingJpx(jp2, kHuge)), kRefused, 2000, 150},
        // Pictures poppler's own stream decodes: decrypted, or under a second filter.
        {"jp2-encrypted", Picture(40, 30, jpx, jp2), kWritten, 40, 72, true},
        {"jp2-states-more-encrypted", Picture(40, 30, jpx, StatingJpx(jp2, kHuge)), kRefused, 40, 72, true},
        {"jp2-states-more-under-flate",
         Picture(40, 30, rgb + " /Filter [/FlateDecode /JPXDecode]", Deflated(StatingJpx(jp2, kHuge))), kRefused},
        // Drawn by an annotation's appearance.
        {"jp2-annotation", Picture(40, 30, jpx, jp2), kWritten, 40, 72, false, true},
        {"jp2-states-more-annotation", Picture(40, 30, jpx, StatingJpx(jp2, kHuge)), kRefused, 40, 72, false, true},
        {"jp2-states-more-under-flate-annotation",
         Picture(40, 30, rgb + " /Filter [/FlateDecode /JPXDecode]", Deflated(StatingJpx(jp2, kHuge))), kRefused, 40,
         72, false, true},
        {"j2k-states-more", Picture(40, 30, jpx, StatingJpx(j2k, kHuge)), kRefused},
        {"jp2-dictionary-agrees-past-budget", Picture(kHuge, kHuge, jpx, StatingJpx(jp2, kHuge)), kRefused},
        {"jpeg", Picture(40, 30, dct, baseline), kWritten},
        {"jpeg-states-more", Picture(40, 30, dct, StatingJpeg(baseline, 0xc0, kHuge)), kRefused},
        {"progressive", Picture(40, 30, dct, progressive), kWritten},
        {"progressive-states-more", Picture(40, 30, dct, StatingJpeg(progressive, 0xc2, kHuge)), kRefused},
        {"jbig2", Picture(40, 30, bilevel + " /Filter /JBIG2Decode", Jbig2(40, 30, 40, 30)), kWritten},
        {"jbig2-page-states-more", Picture(40, 30, bilevel + " /Filter /JBIG2Decode", Jbig2(kHuge, kHuge, 40, 30)),
         kRefused},
        {"jbig2-region-states-more",
         Picture(40, 30, bilevel + " /Filter /JBIG2Decode", Jbig2(40, 30, kHuge, kHuge)), kRefused},
        {"ccitt", Picture(40, 30, ccitt + "40 >>", std::string(64, '\0')), kWritten},
        {"ccitt-states-more", Picture(40, 30, ccitt + std::to_string(kHuge) + " >>", std::string(64, '\0')),
         kRefused},
        {"dictionary-past-budget", Picture(kHuge, kHuge, rgb, ""), kRefused},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.picture.empty());
        std::string error;
        EXPECT_EQ(RenderInChild(PageOf(c.name, c.picture, c.points, c.encrypted, c.annotated), c.dpi, error), c.want) << error;
    }
}

}  // namespace
