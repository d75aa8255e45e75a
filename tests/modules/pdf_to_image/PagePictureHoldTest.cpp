#include "PagePictureHold.h"

#include <gtest/gtest.h>

#include <PDFDoc.h>
#include <Page.h>
#include <Stream.h>
#include <XRef.h>

#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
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
        m_jpx = jpx;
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
    bool OneStream(int num) { return OneStreamIn(*m_doc, num); }
    static bool OneStreamIn(PDFDoc& doc, int num) {
        const Object a = doc.getXRef()->fetch(Ref{num, 0});
        const Object b = doc.getXRef()->fetch(Ref{num, 0});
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
    std::string m_jpx;
};

// The pictures held for a page of forms (object 5 its picture, 6 on its forms): `page` and
// each of `forms` the value of their /XObject entry, `extra` objects after the forms. Held on a
// thread given 30 seconds: -1 when it did not end by then, else the number of pictures held.
int HeldOfForms(const fs::path& file, const std::string& jpx, const std::string& page,
                const std::vector<std::string>& forms, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 30] /Resources << /XObject " + page +
            " >> /Contents 4 0 R >>",
        "<< /Length 3 >>\nstream\nq Q\nendstream", PictureObject(jpx, "/JPXDecode")};
    for (const std::string& form : forms) {
        objects.push_back("<< /Type /XObject /Subtype /Form /BBox [0 0 40 30] /Resources << /XObject " + form +
                          " >> /Length 0 >>\nstream\n\nendstream");
    }
    objects.insert(objects.end(), extra.begin(), extra.end());
    if (!pdf_fixtures::WritePdf(file, objects)) return -2;
    // A walk that never ends is left running on its thread; the test program ends it.
    auto walk = std::make_shared<std::packaged_task<int()>>([file] {
        PDFDoc doc(std::make_unique<GooString>(file.string()));
        PagePictureHold hold;
        if (doc.isOk()) hold.Hold(doc.getXRef(), doc.getPage(1)->getResourceDict());
        return static_cast<int>(hold.Held().size());
    });
    std::future<int> held = walk->get_future();
    std::thread([walk] { (*walk)(); }).detach();
    if (held.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return -1;
    return held.get();
}

// A chain of `n` forms from object 6 on, each naming the next; the last names `last`.
std::vector<std::string> Chain(int n, const std::string& last) {
    std::vector<std::string> forms;
    for (int i = 0; i < n - 1; ++i) forms.push_back("<< /F " + std::to_string(7 + i) + " 0 R >>");
    forms.push_back("<< " + last + " >>");
    return forms;
}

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

// The decoded samples a page keeps at once stay within 256 MiB by default: 23 pictures of
// 2048 x 2048 RGB (12 MiB each) each to be read twice keep the first 21 for their second reading.
TEST_F(PagePictureHoldTest, TheDefaultBudgetKeepsAQuarterGibibyteAtMost) {
    const fs::path jp2 = m_dir.path() / "flat.jp2";
    ASSERT_EQ(testing_support::RunProgram({"/usr/bin/convert", "-size", "2048x2048", "xc:#336699", jp2.string()}), 0);
    std::ifstream in(jp2, std::ios::binary);
    const std::string jpx((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int pictures = 23;
    const size_t decoded = size_t{2048} * 2048 * 3;
    std::string named;
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "", "<< /Length 0 >>\nstream\n\nendstream"};
    for (int i = 0; i < pictures; ++i) {
        named += "/R" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R ";
        objects.push_back("<< /Type /XObject /Subtype /Image /Width 2048 /Height 2048 /ColorSpace /DeviceRGB "
                          "/BitsPerComponent 8 /Filter /JPXDecode /Length " +
                          std::to_string(jpx.size()) + " >>\nstream\n" + jpx + "\nendstream");
    }
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 30] /Resources << /XObject << " + named +
                 ">> >> /Contents 4 0 R >>";
    ASSERT_TRUE(pdf_fixtures::WritePdf(Pdf("many.pdf"), objects));
    PDFDoc doc(std::make_unique<GooString>(Pdf("many.pdf").string()));
    ASSERT_TRUE(doc.isOk());
    PagePictureHold hold;
    hold.Hold(doc.getXRef(), doc.getPage(1)->getResourceDict());
    for (int i = 0; i < pictures; ++i) {
        hold.ExpectReads(Ref{5 + i, 0}, 2);
        Object picture = hold.Open(Object(Ref{5 + i, 0}), doc.getXRef());
        ASSERT_TRUE(picture.isStream());
        picture.getStream()->reset();
        unsigned char chunk[65536];
        size_t samples = 0;
        for (int n; (n = picture.getStream()->doGetChars(sizeof chunk, chunk)) > 0;) samples += static_cast<size_t>(n);
        picture.getStream()->close();
        ASSERT_EQ(samples, decoded);
    }
    EXPECT_EQ(hold.MostKept(), 21 * decoded);
}

// A held picture's reading decodes it as it starts, before a sample is asked, as poppler's own
// picture is decoded when the page asks its parameters: a drawing's scaled copy, allocated after
// the start, is then not held beside the decoder's working memory.
TEST_F(PagePictureHoldTest, AReadingDecodesItsPictureAsItStarts) {
    ASSERT_TRUE(m_doc->isOk());
    ASSERT_GT(m_jpxBytes, 1000u);
    PagePictureHold hold;
    hold.Hold(m_doc->getXRef(), Resources());
    for (const int num : {5, 7, 9}) {
        SCOPED_TRACE(num);
        Object picture = m_doc->getXRef()->fetch(Ref{num, 0});
        ASSERT_TRUE(picture.isStream());
        const uint64_t before = pdf_image_test::BytesReadBy(::gettid());
        picture.getStream()->reset();
        const uint64_t read = pdf_image_test::BytesReadBy(::gettid()) - before;
        EXPECT_EQ(std::lround(static_cast<double>(read) / m_jpxBytes), 1);
        size_t samples = 0;
        while (picture.getStream()->getChar() != EOF) ++samples;
        picture.getStream()->close();
        EXPECT_EQ(samples, 40u * 30 * 3);
        const uint64_t whole = pdf_image_test::BytesReadBy(::gettid()) - before;
        EXPECT_EQ(std::lround(static_cast<double>(whole) / m_jpxBytes), 1);
    }
}

// A held picture whose dictionary names no colours tells them from its header, so its bytes are
// decoded once, for its reading, even when the budget keeps nothing (a picture larger than it).
TEST_F(PagePictureHoldTest, APictureWhoseDictionaryNamesNoColoursIsDecodedOnce) {
    // Large enough that its header's few reads count for little beside a reading of its bytes.
    const fs::path jp2 = m_dir.path() / "noise.jp2";
    ASSERT_EQ(testing_support::RunProgram({"/usr/bin/convert", "-size", "400x300", "-seed", "5", "plasma:",
                                           "+noise", "Gaussian", jp2.string()}),
              0);
    std::ifstream in(jp2, std::ios::binary);
    const std::string jpx((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(jpx.size(), 50000u);
    const std::string content = "q 400 0 0 300 0 0 cm /A Do Q";
    ASSERT_TRUE(pdf_fixtures::WritePdf(
        Pdf("no-colours.pdf"),
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 300] /Resources << /XObject << /A 5 0 R >> >> /Contents "
         "4 0 R >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /XObject /Subtype /Image /Width 400 /Height 300 /Filter /JPXDecode /Length " +
             std::to_string(jpx.size()) + " >>\nstream\n" + jpx + "\nendstream"}));
    PDFDoc doc(std::make_unique<GooString>(Pdf("no-colours.pdf").string()));
    ASSERT_TRUE(doc.isOk());
    for (const size_t budget : {PagePictureHold::kDefaultBudget, size_t{0}}) {
        SCOPED_TRACE(budget);
        PagePictureHold hold(budget);
        hold.Hold(doc.getXRef(), doc.getPage(1)->getResourceDict());
        const uint64_t before = pdf_image_test::BytesReadBy(::gettid());
        Object picture = doc.getXRef()->fetch(Ref{5, 0});
        ASSERT_TRUE(picture.isStream());
        int bits = 0;
        StreamColorSpaceMode mode = streamCSNone;
        picture.getStream()->getImageParams(&bits, &mode);
        EXPECT_EQ(mode, streamCSDeviceRGB);
        picture.getStream()->reset();
        size_t samples = 0;
        while (picture.getStream()->getChar() != EOF) ++samples;
        picture.getStream()->close();
        EXPECT_EQ(samples, 400u * 300 * 3);
        const uint64_t read = pdf_image_test::BytesReadBy(::gettid()) - before;
        EXPECT_EQ(std::lround(static_cast<double>(read) / jpx.size()), 1);
        EXPECT_LE(hold.MostKept(), budget);
    }
}

// Pages often share one dictionary naming every picture of the document. Each page is held
// before it is drawn, so what holds no JPEG 2000 picture (a raw picture, a number) is looked at
// in the file once, not again for every page, and a JPEG 2000 picture the last page held stays
// held: a page reads from the file only what it has not held. A page naming fewer lets the
// others go back to the file.
TEST_F(PagePictureHoldTest, ASharedDictionaryIsReadFromTheFileOnce) {
    const int pictures = 200;
    for (const bool jpx : {false, true}) {
        SCOPED_TRACE(jpx ? "JPEG 2000 pictures" : "raw pictures");
        std::string named;
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                            "<< /Type /Pages /Kids [3 0 R 207 0 R] /Count 2 >>", "",
                                            "<< /Length 0 >>\nstream\n\nendstream",
                                            PictureObject(m_jpx, "/JPXDecode"), "42"};
        std::vector<Ref> held = {{5, 0}};
        for (int i = 0; i < pictures; ++i) {
            named += "/R" + std::to_string(i) + " " + std::to_string(7 + i) + " 0 R ";
            objects.push_back(jpx ? PictureObject(m_jpx, "/JPXDecode")
                                  : PictureObject(std::string(40 * 30 * 3, static_cast<char>(i)), ""));
            if (jpx) held.push_back({7 + i, 0});
        }
        objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 30] /Resources << /XObject << /J 5 0 R /N 6 0 "
                     "R " + named + ">> >> /Contents 4 0 R >>";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 40 30] /Resources << /XObject << /J 5 0 R "
                          ">> >> /Contents 4 0 R >>");
        const fs::path file = Pdf(jpx ? "shared-jpx.pdf" : "shared.pdf");
        ASSERT_TRUE(pdf_fixtures::WritePdf(file, objects));
        PDFDoc doc(std::make_unique<GooString>(file.string()));
        ASSERT_TRUE(doc.isOk());
        PagePictureHold hold;
        uint64_t read[3] = {};
        for (uint64_t& bytes : read) {
            const uint64_t before = pdf_image_test::BytesReadBy(::gettid());
            hold.Hold(doc.getXRef(), doc.getPage(1)->getResourceDict());
            bytes = pdf_image_test::BytesReadBy(::gettid()) - before;
            EXPECT_EQ(hold.Held(), held);
            hold.EndPage();
        }
        // Each of the 200 pictures' dictionaries takes at least one read of the file.
        EXPECT_GT(read[0], read[1] + pictures * 100);
        EXPECT_GT(read[0], read[2] + pictures * 100);
        EXPECT_TRUE(OneStreamIn(doc, 5));
        EXPECT_EQ(OneStreamIn(doc, 7), jpx);
        hold.Hold(doc.getXRef(), doc.getPage(2)->getResourceDict());
        EXPECT_EQ(hold.Held(), (std::vector<Ref>{{5, 0}}));
        EXPECT_TRUE(OneStreamIn(doc, 5));
        EXPECT_FALSE(OneStreamIn(doc, 7));
    }
}

// The walk over a page's forms ends whatever they name: itself, each other, chains deeper than
// it goes (it gives up below eight forms within forms) and many forms naming one another through
// one shared dictionary.
TEST_F(PagePictureHoldTest, TheWalkOverFormsEndsWhateverTheyName) {
    std::string wide;
    for (int i = 0; i < 300; ++i) wide += "/F" + std::to_string(i) + " " + std::to_string(6 + i) + " 0 R ";
    const std::vector<std::string> shared(300, "306 0 R");
    const struct {
        const char* name;
        std::string page;
        std::vector<std::string> forms;
        std::vector<std::string> extra;
        int held;
    } cases[] = {
        {"self.pdf", "<< /F 6 0 R >>", {"<< /F 6 0 R /P 5 0 R >>"}, {}, 1},
        {"cycle.pdf", "<< /F 6 0 R >>", {"<< /G 7 0 R >>", "<< /F 6 0 R /P 5 0 R >>"}, {}, 1},
        {"page-again.pdf", "<< /F 6 0 R >>", {"<< /F 6 0 R /Page 3 0 R /P 5 0 R >>"}, {}, 1},
        {"eight-deep.pdf", "<< /F 6 0 R >>", Chain(8, "/P 5 0 R"), {}, 1},
        {"nine-deep.pdf", "<< /F 6 0 R >>", Chain(9, "/P 5 0 R"), {}, 0},
        {"deep-cycle.pdf", "<< /F 6 0 R >>", Chain(40, "/F 6 0 R /P 5 0 R"), {}, 0},
        {"shared.pdf", "<< " + wide + ">>", shared, {"<< " + wide + "/P 5 0 R >>"}, 1},
        {"missing.pdf", "<< /F 6 0 R >>", {"<< /G 99 0 R /H 6 0 R /P 5 0 R >>"}, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HeldOfForms(Pdf(c.name), m_jpx, c.page, c.forms, c.extra), c.held);
    }
}

}  // namespace
