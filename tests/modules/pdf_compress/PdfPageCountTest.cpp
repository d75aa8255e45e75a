#include "PdfPageCount.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "GsTestSupport.h"
#include "GsWorkerProtocol.h"
#include "PdfFixtures.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

class PdfPageCountTest : public gs_test::FixtureSetTest {
protected:

    // Ghostscript lets its temporary folder be read under SAFER; pointing it elsewhere makes
    // the fixtures readable only through the permission the count grants.
    void SetUp() override { m_tmp = std::make_unique<gs_test::ScopedEnv>("TMPDIR", m_otherTmp.path().string()); }
    void TearDown() override { m_tmp.reset(); }

    TempDir m_dir;  // made before the redirection, so outside Ghostscript's temporary folder
    TempDir m_otherTmp;
    // Held by pointer so that the redirection begins in SetUp, once m_dir exists, and ends in
    // TearDown while m_otherTmp still lives.
    std::unique_ptr<gs_test::ScopedEnv> m_tmp;
};

TEST_F(PdfPageCountTest, CountsThePagesOfReadablePdfs) {
    const struct {
        const char* name;
        int pages;
    } kCases[] = {{"text.pdf", 3}, {"twelve.pdf", 12}, {"many.pdf", 33}, {"photo.pdf", 3},
                  {"truncated.pdf", 3}};  // its page tree survived the cut
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetPdfPageCount(gs_test::Wide(Fixture(c.name))), c.pages);
    }
}

TEST_F(PdfPageCountTest, UnreadableFilesCountZero) {
    // MakeFixtureSet writes no missing.pdf, so that name covers a path with no file behind it.
    for (const char* name : {"encrypted.pdf", "cut-early.pdf", "empty.pdf", "fake.pdf", "missing.pdf"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(GetPdfPageCount(gs_test::Wide(Fixture(name))), 0);
    }
    EXPECT_EQ(GetPdfPageCount(L""), 0);
    EXPECT_EQ(GetPdfPageCount(gs_test::Wide(s_dir->path())), 0);  // a folder
}

TEST_F(PdfPageCountTest, OnlyRegularFilesThatStartAsPdfsReachGhostscript) {
    const fs::path started = m_dir.path() / "started";
    std::string records;
    gsworker::AppendRecord(records, gsworker::kStdoutRecord, "7\n");
    gsworker::AppendRecord(records, gsworker::kResultRecord, gsworker::ResultPayload(0));
    const gs_test::StandInWorker worker(records, "touch '" + started.string() + "'");
    // Opening a FIFO for reading normally blocks until a writer appears, and this one has none.
    ASSERT_EQ(mkfifo((m_dir.path() / "fifo.pdf").c_str(), 0600), 0);
    ASSERT_TRUE(pdf_fixtures::WriteBytes(m_dir.path() / "endless.pdf", "%!PS\n{ } loop\n"));
    ASSERT_TRUE(pdf_fixtures::WriteBytes(m_dir.path() / "late.pdf", std::string(2000, ' ') + "%PDF-1.4\n"));
    ASSERT_TRUE(pdf_fixtures::WriteBytes(m_dir.path() / "head.pdf", "%PDF-1.4\n"));
    const struct {
        const char* name;
        int pages;
    } kCases[] = {{"fifo.pdf", 0}, {"endless.pdf", 0}, {"late.pdf", 0}, {"head.pdf", 7}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Clears the marker of the previous case; removing an absent file is no error.
        fs::remove(started);
        EXPECT_EQ(GetPdfPageCount(gs_test::Wide(m_dir.path() / c.name)), c.pages);
        EXPECT_EQ(fs::exists(started), c.pages != 0);
    }
}

TEST_F(PdfPageCountTest, AwkwardFileNamesStillCount) {
    for (const char* name : gs_test::kAwkwardNames) {
        SCOPED_TRACE(name);
        // copy_file fails if the target exists, so the names in the list must differ.
        fs::copy_file(Fixture("text.pdf"), m_dir.path() / name);
        EXPECT_EQ(GetPdfPageCount(gs_test::Wide(m_dir.path() / name)), 3);
    }
}

TEST_F(PdfPageCountTest, UnmatchedParenthesisInAFolderName) {
    fs::create_directories(m_dir.path() / "left(only" / "right)only");
    const fs::path file = m_dir.path() / "left(only" / "right)only" / "x.pdf";
    fs::copy_file(Fixture("many.pdf"), file);
    EXPECT_EQ(GetPdfPageCount(gs_test::Wide(file)), 33);
}

TEST_F(PdfPageCountTest, NameThatLooksLikePostScriptStaysOneName) {
    // Pasted unescaped into a PostScript string, the first parenthesis would end the name and "(r)
    // file pop" would run as code.
    const fs::path file = m_dir.path() / "x) (r) file pop (y.pdf";
    fs::copy_file(Fixture("text.pdf"), file);
    EXPECT_EQ(GetPdfPageCount(gs_test::Wide(file)), 3);
}

// Text after the last line feed is ignored and only the line before it is parsed: leading blanks
// and trailing words are allowed, but an empty last line gives 0 with no fallback to an earlier
// one.
TEST(PageCountFromOutputTest, ReadsTheLastCompleteLine) {
    const struct {
        const char* out;
        int want;
    } kCases[] = {
        {"GPL Ghostscript 10.00.0\nsee the file COPYING for details.\n3\n", 3},
        {"banner\n  12\nGS>", 12},  // the prompt after the last line feed is not a line
        {"7\n", 7},                 // no banner: the count is the first line
        {"banner\n3 pages\n", 3},
        {"banner\nabc\n", 0},
        {"banner\n\n", 0},
        {"3", 0},  // no line feed at all
        {"", 0},
        {"banner\n99999999999\n", 0},  // beyond int
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(PageCountFromOutput(c.out), c.want);
    }
}

}  // namespace
