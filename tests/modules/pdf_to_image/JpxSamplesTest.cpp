#include "JpxSamples.h"

#include <gtest/gtest.h>

#include <PDFDoc.h>
#include <Stream.h>
#include <XRef.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ChildProgram.h"
#include "PdfFixtures.h"
#include "PdfImageFixtures.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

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

    testing_support::TempDir m_dir;
    std::unique_ptr<poppler::document> m_settings;
};

// Every kind of picture gives the very bytes poppler's own stream gives (components brought to
// eight bits, an alpha component left out unless the mask is in the data, an indexed picture's
// indices as they are, a bare codestream); one that does not decode (cut short, not a picture) is
// left to poppler's stream, which gives nothing for it either.
TEST_F(JpxSamplesTest, GivesTheBytesPopplersStreamGives) {
    const std::string rgb = Picture("rgb.jp2", {"-depth", "8"});
    const std::string grey4 = Picture("grey4.jp2", {"-colorspace", "gray", "-depth", "4"});
    const std::string rgba = Picture("rgba.jp2", {"-depth", "8", "-alpha", "set", "-channel", "A", "-evaluate",
                                                  "set", "40%", "+channel"});
    const std::string palette = "<" + std::string(16 * 6, 'c') + ">";
    const struct {
        const char* name;
        std::string data;
        std::string dict;  // besides the size and the filter
        bool decodedHere;
        size_t samples;  // given by both, when decoded here
    } cases[] = {
        {"rgb", rgb, "/ColorSpace /DeviceRGB", true, 40 * 30 * 3},
        {"grey", Picture("grey.jp2", {"-colorspace", "gray", "-depth", "8"}), "/ColorSpace /DeviceGray", true, 40 * 30},
        {"sixteen bits", Picture("rgb16.jp2", {"-depth", "16"}), "/ColorSpace /DeviceRGB", true, 40 * 30 * 3},
        {"four bits", grey4, "/ColorSpace /DeviceGray", true, 40 * 30},
        {"indexed", grey4, "/ColorSpace [/Indexed /DeviceRGB 15 " + palette + "]", true, 40 * 30},
        {"alpha left out", rgba, "/ColorSpace /DeviceRGB", true, 40 * 30 * 3},
        {"mask in data", rgba, "/SMaskInData 1", true, 40 * 30 * 4},
        {"grey and alpha", Picture("greya.jp2", {"-colorspace", "gray", "-depth", "8", "-alpha", "set"}), "", true,
         40 * 30},
        {"codestream", Picture("rgb.j2k", {"-depth", "8"}), "/ColorSpace /DeviceRGB", true, 40 * 30 * 3},
        {"cut", rgb.substr(0, rgb.size() * 6 / 10), "/ColorSpace /DeviceRGB", false, 0},
        {"not a picture", std::string(3000, 'x'), "/ColorSpace /DeviceRGB", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path pdf = m_dir.path() / (std::string(c.name) + ".pdf");
        ASSERT_TRUE(pdf_fixtures::WritePdf(
            pdf, {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
                  "<< /Type /XObject /Subtype /Image /Width 40 /Height 30 /BitsPerComponent 8 " + c.dict +
                      " /Filter /JPXDecode /Length " + std::to_string(c.data.size()) + " >>\nstream\n" + c.data +
                      "\nendstream"}));
        PDFDoc doc(std::make_unique<GooString>(pdf.string()));
        ASSERT_TRUE(doc.isOk());
        Object picture = doc.getXRef()->fetch(Ref{3, 0});
        ASSERT_TRUE(picture.isStream());
        Stream* stream = picture.getStream();
        const std::unique_ptr<JpxSamples> samples = JpxSamples::Decode(stream->getBaseStream(), stream->getDict());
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

}  // namespace
