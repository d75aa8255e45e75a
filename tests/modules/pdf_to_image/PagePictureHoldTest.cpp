#include "PagePictureHold.h"

#include <gtest/gtest.h>

#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <XRef.h>

#include <sys/types.h>
#include <unistd.h>

#include <cmath>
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

// A picture object of 40 x 30 RGB samples held in `filter` (a JPEG 2000 picture's bytes with
// "/JPXDecode", raw ones with "").
std::string PictureObject(const std::string& data, const std::string& filter) {
    return "<< /Type /XObject /Subtype /Image /Width 40 /Height 30 /ColorSpace /DeviceRGB /BitsPerComponent 8" +
           (filter.empty() ? std::string() : " /Filter " + filter) + " /Length " + std::to_string(data.size()) +
           " >>\nstream\n" + data + "\nendstream";
}

class PagePictureHoldTest : public ::testing::Test {
protected:
    // One page naming three pictures (objects 5 to 7: JPEG 2000, raw, JPEG 2000) and a form
    // (object 8) naming a fourth (object 9, JPEG 2000).
    PagePictureHoldTest() : m_settings(pdf_image_test::PopplerSettings(m_dir.path())) {
        EXPECT_TRUE(m_settings);
        const fs::path jp2 = m_dir.path() / "picture.jp2";
        EXPECT_EQ(testing_support::RunProgram(
                      {"/usr/bin/convert", "-size", "40x30", "-seed", "5", "plasma:", jp2.string()}),
                  0);
        std::ifstream in(jp2, std::ios::binary);
        const std::string jpx((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        m_jpxBytes = jpx.size();
        const std::string content = "q 40 0 0 30 0 0 cm /A Do /B Do /C Do Q /F Do";
        const std::string form = "q 40 0 0 30 0 0 cm /D Do Q";
        EXPECT_TRUE(pdf_fixtures::WritePdf(
            Pdf("page.pdf"),
            {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 30] /Resources << /XObject << /A 5 0 R /B 6 0 R /C 7 0 "
             "R /F 8 0 R >> >> /Contents 4 0 R >>",
             "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
             PictureObject(jpx, "/JPXDecode"), PictureObject(std::string(40 * 30 * 3, '\x7f'), ""),
             PictureObject(jpx, "/JPXDecode"),
             "<< /Type /XObject /Subtype /Form /BBox [0 0 40 30] /Resources << /XObject << /D 9 0 R >> >> /Length " +
                 std::to_string(form.size()) + " >>\nstream\n" + form + "\nendstream",
             PictureObject(jpx, "/JPXDecode")}));
        m_doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(Pdf("page.pdf").string()));
    }

    fs::path Pdf(const std::string& name) const { return m_dir.path() / name; }
    Dict* Resources() { return m_doc->getPage(1)->getResourceDict(); }
    // Whether two fetches of object `num` give the one stream.
    bool OneStream(int num) {
        const Object a = m_doc->getXRef()->fetch(Ref{num, 0});
        const Object b = m_doc->getXRef()->fetch(Ref{num, 0});
        return a.isStream() && b.isStream() && a.getStream() == b.getStream();
    }

    // Reads the picture `num` through `hold` from start to end: the bytes this thread read.
    uint64_t ReadThrough(PagePictureHold& hold, int num) {
        const uint64_t before = pdf_image_test::BytesReadBy(::gettid());
        Object picture = hold.Open(Object(Ref{num, 0}), m_doc->getXRef());
        EXPECT_TRUE(picture.isStream());
        if (!picture.isStream()) return 0;
        Stream* stream = picture.getStream();
        stream->reset();
        size_t samples = 0;
        while (stream->getChar() != EOF) ++samples;
        stream->close();
        EXPECT_EQ(samples, 40u * 30 * 3);
        return pdf_image_test::BytesReadBy(::gettid()) - before;
    }

    testing_support::TempDir m_dir;
    std::unique_ptr<poppler::document> m_settings;
    std::unique_ptr<PDFDoc> m_doc;
    size_t m_jpxBytes = 0;
};

// The page's JPEG 2000 pictures, its forms' too, are held: every fetch gets the one stream, so
// it is decoded once; other pictures are fetched anew from the file, and so is a released one.
TEST_F(PagePictureHoldTest, HeldPicturesAreOneStreamForEveryFetch) {
    ASSERT_TRUE(m_doc->isOk());
    PagePictureHold hold;
    hold.Hold(m_doc->getXRef(), Resources());
    EXPECT_EQ(hold.Held(), (std::vector<Ref>{{5, 0}, {7, 0}, {9, 0}}));
    EXPECT_TRUE(OneStream(5));
    EXPECT_FALSE(OneStream(6));
    EXPECT_TRUE(OneStream(9));
    hold.Release(Ref{5, 0});
    EXPECT_FALSE(OneStream(5));
    EXPECT_TRUE(OneStream(7));
    hold.ReleaseAll();
    EXPECT_FALSE(OneStream(7));
    EXPECT_FALSE(OneStream(9));
    EXPECT_FALSE(m_doc->getXRef()->isModified());
}

// Held for a page drawn whole, the decoded pictures stay within a budget (openjpeg keeps four
// bytes a sample: 14,400 bytes for each of these).
TEST_F(PagePictureHoldTest, KeepWithinReleasesThePicturesOverTheBudget) {
    ASSERT_TRUE(m_doc->isOk());
    const struct {
        size_t budget;
        size_t held;
    } cases[] = {{43200, 3}, {30000, 2}, {14400, 1}, {14399, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget);
        PagePictureHold hold;
        hold.Hold(m_doc->getXRef(), Resources());
        hold.KeepWithin(c.budget);
        EXPECT_EQ(hold.Held().size(), c.held);
    }
}

// Each held picture read twice is decoded once and its samples kept for the second reading,
// while they fit the budget (40 x 30 x 3 samples each): the ones over it are read from the file
// again, and what is kept at once never goes over it.
TEST_F(PagePictureHoldTest, PicturesOverTheBudgetAreReadAgain) {
    ASSERT_TRUE(m_doc->isOk());
    ASSERT_GT(m_jpxBytes, 1000u);
    const size_t decoded = 40 * 30 * 3;
    const struct {
        size_t budget;
        int readings;  // of the three pictures' bytes in the file
    } cases[] = {{3 * decoded, 3}, {2 * decoded + 1, 4}, {decoded, 5}, {decoded - 1, 6}, {0, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.budget);
        PagePictureHold hold(c.budget);
        hold.Hold(m_doc->getXRef(), Resources());
        uint64_t read = 0;
        for (const int num : {5, 7, 9}) {
            hold.ExpectReads(Ref{num, 0}, 2);
            read += ReadThrough(hold, num);
        }
        for (const int num : {5, 7, 9}) read += ReadThrough(hold, num);
        EXPECT_EQ(std::lround(static_cast<double>(read) / m_jpxBytes), c.readings);
        EXPECT_LE(hold.MostKept(), c.budget);
    }
}

}  // namespace
