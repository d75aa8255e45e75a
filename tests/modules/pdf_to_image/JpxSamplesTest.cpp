#include "JpxSamples.h"
#include "PictureBound.h"

#include <gtest/gtest.h>

#include <PDFDoc.h>
#include <Stream.h>
#include <XRef.h>

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ChildProgram.h"
#include "PdfFixtures.h"
#include "PdfImageFixtures.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

// `value` as `n` bytes, the highest first.
std::string BigEndian(uint64_t value, int n) {
    std::string bytes(static_cast<size_t>(n), '\0');
    for (int i = n - 1; i >= 0; --i, value >>= 8) bytes[static_cast<size_t>(i)] = static_cast<char>(value & 0xff);
    return bytes;
}

std::string Box(const std::string& type, const std::string& contents) {
    return BigEndian(8 + contents.size(), 4) + type + contents;
}

// A JP2 picture of one component given a palette of 16 colours in its header box, as some
// encoders write indexed pictures: decoded, it gives the palette's three components.
std::string WithPalette(std::string jp2) {
    const size_t type = jp2.find("jp2h");
    if (type == std::string::npos || type < 4) return {};
    const size_t box = type - 4;
    size_t size = 0;
    for (size_t i = 0; i < 4; ++i) size = size << 8 | static_cast<unsigned char>(jp2[box + i]);
    std::string pclr = BigEndian(16, 2) + '\3' + std::string(3, '\7');
    for (int entry = 0; entry < 16; ++entry) pclr += {static_cast<char>(entry * 16), static_cast<char>(255 - entry), '\x40'};
    std::string cmap;
    for (char column = 0; column < 3; ++column) cmap += BigEndian(0, 2) + '\1' + column;
    const std::string added = Box("pclr", pclr) + Box("cmap", cmap);
    jp2.insert(box + size, added);
    jp2.replace(box, 4, BigEndian(size + added.size(), 4));
    return jp2;
}

// A codestream's components marked signed in its size marker, the same bits otherwise: decoded,
// its samples are the unsigned ones less half their range.
std::string Signed(std::string j2k) {
    const size_t siz = j2k.find("\xff\x51");
    if (siz == std::string::npos || j2k.size() < siz + 40) return {};
    const size_t components = static_cast<unsigned char>(j2k[siz + 38]) << 8 | static_cast<unsigned char>(j2k[siz + 39]);
    for (size_t c = 0; c < components; ++c) j2k[siz + 40 + 3 * c] = static_cast<char>(j2k[siz + 40 + 3 * c] | 0x80);
    return j2k;
}

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Everything a stream gives from its start.
std::vector<unsigned char> ReadAll(Stream* stream) {
    std::vector<unsigned char> bytes;
    stream->reset();
    unsigned char chunk[4096];
    for (int n; (n = stream->doGetChars(sizeof chunk, chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    stream->close();
    return bytes;
}

class JpxSamplesTest : public ::testing::Test {
protected:
    JpxSamplesTest() : m_settings(pdf_image_test::PopplerSettings(m_dir.path())) { EXPECT_TRUE(m_settings); }

    // A 40 x 30 plasma made by /usr/bin/convert with `options`, in `name`'s format.
    std::string Picture(const std::string& name, const std::vector<std::string>& options) {
        std::string bytes = pdf_image_test::Plasma(m_dir.path() / name, 7, options);
        EXPECT_FALSE(bytes.empty()) << name;
        return bytes;
    }

    // A PDF holding one picture object (3 0 R) of `width` x `height` with `data`, `dict` besides
    // its size and filter.
    fs::path PicturePdf(const std::string& name, const std::string& data, const std::string& dict, int width = 40,
                        int height = 30) {
        const fs::path pdf = m_dir.path() / (name + ".pdf");
        EXPECT_TRUE(pdf_fixtures::WritePdf(
            pdf, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                  "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                      std::to_string(height) + " /BitsPerComponent 8 " + dict +
                      " /Filter /JPXDecode /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                      "\nendstream"}));
        return pdf;
    }

    testing_support::TempDir m_dir;
    std::unique_ptr<poppler::document> m_settings;
};

// Every kind of picture gives the very bytes poppler's own stream gives (components brought to
// eight bits, signed ones moved up by half their range, an alpha component left out unless the
// mask is in the data, an indexed picture's indices as they are, a bare codestream, a palette of
// the picture's own applied); one that does not decode (cut short, not a picture) is left to
// poppler's stream, which gives nothing for it either. Its header alone tells the colours that
// stream tells of once it has decoded the picture (an alpha component not counted), or none
// where it cannot tell them so: a palette of the picture's own, which decoding applies, bytes
// cut short, an indexed picture (its dictionary's palette gives its colours).
TEST_F(JpxSamplesTest, GivesTheBytesAndColoursPopplersStreamGives) {
    const std::string rgb = Picture("rgb.jp2", {"-depth", "8"});
    const std::string grey4 = Picture("grey4.jp2", {"-colorspace", "gray", "-depth", "4"});
    const std::string rgba = Picture("rgba.jp2", {"-depth", "8", "-alpha", "set", "-channel", "A", "-evaluate",
                                                  "set", "40%", "+channel"});
    const std::string palette = "<" + std::string(16 * 6, 'c') + ">";
    const std::string own = WithPalette(grey4);
    ASSERT_FALSE(own.empty());
    const struct {
        const char* name;
        std::string data;
        std::string dict;  // besides the size and the filter
        bool decodedHere;
        size_t samples;  // given by both, when decoded here
        int colours;     // told by the header; 0: none
        int width = 40;
        int height = 30;
    } cases[] = {
        {"rgb", rgb, "/ColorSpace /DeviceRGB", true, 40 * 30 * 3, 3},
        {"grey", Picture("grey.jp2", {"-colorspace", "gray", "-depth", "8"}), "/ColorSpace /DeviceGray", true, 40 * 30,
         1},
        {"sixteen bits", Picture("rgb16.jp2", {"-depth", "16"}), "/ColorSpace /DeviceRGB", true, 40 * 30 * 3, 3},
        // More samples than sixteen bits have values: brought to eight bits through a table.
        {"sixteen bits, large", Picture("rgb16big.jp2", {"-depth", "16", "-scale", "800%"}), "/ColorSpace /DeviceRGB",
         true, 320 * 240 * 3, 3, 320, 240},
        {"four bits", grey4, "/ColorSpace /DeviceGray", true, 40 * 30, 1},
        {"indexed", grey4, "/ColorSpace [/Indexed /DeviceRGB 15 " + palette + "]", true, 40 * 30, 0},
        {"palette of its own", own, "", true, 40 * 30 * 3, 0},
        {"alpha left out", rgba, "/ColorSpace /DeviceRGB", true, 40 * 30 * 3, 3},
        {"mask in data", rgba, "/SMaskInData 1", true, 40 * 30 * 4, 3},
        {"grey and alpha", Picture("greya.jp2", {"-colorspace", "gray", "-depth", "8", "-alpha", "set"}), "", true,
         40 * 30, 1},
        {"codestream", Picture("rgb.j2k", {"-depth", "8"}), "/ColorSpace /DeviceRGB", true, 40 * 30 * 3, 3},
        {"codestream and alpha", Picture("rgba.j2k", {"-depth", "8", "-alpha", "set"}), "", true, 40 * 30 * 4, 4},
        {"signed", Signed(Picture("grey.j2k", {"-colorspace", "gray", "-depth", "8"})), "/ColorSpace /DeviceGray", true,
         40 * 30, 1},
        {"signed sixteen bits", Signed(Picture("rgb16.j2k", {"-depth", "16"})), "/ColorSpace /DeviceRGB", true,
         40 * 30 * 3, 3},
        {"cut", rgb.substr(0, rgb.size() * 6 / 10), "/ColorSpace /DeviceRGB", false, 0, 0},
        {"not a picture", std::string(3000, 'x'), "/ColorSpace /DeviceRGB", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc(std::make_unique<GooString>(PicturePdf(c.name, c.data, c.dict, c.width, c.height).string()));
        ASSERT_TRUE(doc.isOk());
        Object picture = doc.getXRef()->fetch(Ref{3, 0});
        ASSERT_TRUE(picture.isStream());
        Stream* stream = picture.getStream();
        const std::unique_ptr<JpxSamples> samples = JpxSamples::Decode(stream->getBaseStream(), stream->getDict());
        EXPECT_EQ(JpxSamples::Colours(stream->getBaseStream(), stream->getDict()), c.colours);
        int bits = 0;
        StreamColorSpaceMode mode = streamCSNone;
        stream->getImageParams(&bits, &mode);
        if (c.colours > 0) { EXPECT_EQ(mode == streamCSDeviceRGB ? 3 : mode == streamCSDeviceCMYK ? 4 : 1, c.colours); }
        const std::vector<unsigned char> poppler = ReadAll(stream);
        if (!c.decodedHere) {
            EXPECT_EQ(samples, nullptr);
            EXPECT_TRUE(poppler.empty());
            continue;
        }
        ASSERT_NE(samples, nullptr);
        EXPECT_EQ(poppler.size(), c.samples);
        EXPECT_TRUE(std::vector<unsigned char>(samples->Data(), samples->Data() + samples->Size()) == poppler);
    }
}

// Read while a page is drawn, a picture whose header states more than its dictionary's 40 x 30 is
// refused before anything is decoded, by a decoding and by its colours read from the header alone
// (a bare codestream and a JP2 file alike); one whose header agrees is neither.
TEST_F(JpxSamplesTest, APictureStatingMoreThanItsDictionaryIsRefusedAndItsColoursNotTold) {
    const struct {
        const char* name;
        std::string data;
        bool refused;
    } cases[] = {
        {"jp2 agrees", Picture("fits.jp2", {"-depth", "8"}), false},
        // Twice its dictionary's sides: decoded, it costs little.
        {"jp2 a little larger", Picture("larger.jp2", {"-depth", "8", "-scale", "200%"}), false},
        // 6000 x 6000 decoded is past the allowance.
        {"jp2 states more", pdf_image_test::StatingJpx(Picture("more.jp2", {"-depth", "8"}), 6000, 6000), true},
        {"codestream states more", pdf_image_test::StatingJpx(Picture("more.j2k", {"-depth", "8"}), 6000, 6000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PDFDoc doc(std::make_unique<GooString>(PicturePdf(c.name, c.data, "").string()));
        ASSERT_TRUE(doc.isOk());
        Object picture = doc.getXRef()->fetch(Ref{3, 0});
        ASSERT_TRUE(picture.isStream());
        Stream* stream = picture.getStream();
        const picturebound::Drawing drawing;
        bool refused = !c.refused;
        const int colours = JpxSamples::Colours(stream->getBaseStream(), stream->getDict(), &refused);
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(colours, c.refused ? 0 : 3);
        refused = !c.refused;
        const std::unique_ptr<JpxSamples> samples = JpxSamples::Decode(stream->getBaseStream(), stream->getDict(), &refused);
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(samples == nullptr, c.refused);
    }
}

// A file cut inside a picture's bytes, its length running past the end: poppler's stream tells
// openjpeg what it could read, which does not decode, so the picture is left to that stream at
// once: its bytes are read once, by it, and neither gives samples.
TEST_F(JpxSamplesTest, APictureCutByTheEndOfTheFileIsLeftToPopplersStream) {
    std::vector<std::pair<std::string, std::string>> pictures;
    for (const char* name : {"noise.jp2", "noise.j2k"}) {
        const fs::path file = m_dir.path() / name;
        ASSERT_EQ(testing_support::RunProgram({"/usr/bin/convert", "-size", "400x300", "-seed", "7", "plasma:", "+noise",
                                               "Gaussian", file.string()}),
                  0);
        pictures.emplace_back(name, ReadFile(file));
        ASSERT_GT(pictures.back().second.size(), 50000u);
    }
    for (const auto& [name, data] : pictures) {
        SCOPED_TRACE(name);
        const size_t cut = data.size() * 6 / 10;
        // As a download cut short: the table at the end is gone, poppler finds the objects and
        // the trailer (as a linearized file has one before its pages) by reading the file through.
        const std::vector<std::string> objects = {
            "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 30] /Resources << /XObject << /A 5 0 R >> >> /Contents 4 "
            "0 R >>",
            "<< /Length 26 >>\nstream\nq 40 0 0 30 0 0 cm /A Do Q\nendstream"};
        std::string file = "%PDF-1.7\n";
        for (size_t i = 0; i < objects.size(); ++i) file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        file += "trailer\n<< /Size 6 /Root 1 0 R >>\n5 0 obj\n<< /Type /XObject /Subtype /Image /Width 40 /Height 30 "
                "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /JPXDecode /Length " +
                std::to_string(data.size()) + " >>\nstream\n" + data.substr(0, cut);
        const fs::path pdf = m_dir.path() / (std::string(name) + "-cut.pdf");
        ASSERT_TRUE(pdf_fixtures::WriteBytes(pdf, file));
        PDFDoc doc(std::make_unique<GooString>(pdf.string()));
        ASSERT_TRUE(doc.isOk());
        Object picture = doc.getXRef()->fetch(Ref{5, 0});
        ASSERT_TRUE(picture.isStream());
        Stream* stream = picture.getStream();
        const uint64_t before = pdf_image_test::BytesReadBy(::gettid());
        const std::unique_ptr<JpxSamples> samples = JpxSamples::Decode(stream->getBaseStream(), stream->getDict());
        EXPECT_EQ(samples, nullptr);
        EXPECT_EQ(JpxSamples::Colours(stream->getBaseStream(), stream->getDict()), 0);
        EXPECT_TRUE(ReadAll(stream).empty());
        const uint64_t read = pdf_image_test::BytesReadBy(::gettid()) - before;
        EXPECT_LT(read, cut * 3 / 2) << "the picture's bytes read " << static_cast<double>(read) / cut << " times";
    }
}

}  // namespace
