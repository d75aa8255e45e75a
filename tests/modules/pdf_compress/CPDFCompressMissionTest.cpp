#include "CPDFCompressMission.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "CPDFCompress.h"
#include "GsWorkerProtocol.h"
#include "ListText.h"
#include "MissionTestSupport.h"
#include "NameSwapper.h"
#include "PdfFixtures.h"
#include "ScopedDescriptorLimit.h"
#include "TempDir.h"
#include "Utf.h"

using mission_test::CopyFixture;
using mission_test::FilesIn;
using mission_test::Fixture;
using mission_test::MissionEnvironment;
using mission_test::Wide;
using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;
using ItemPtr = std::shared_ptr<CPDFCompressItem>;

// Each test gets a fresh fixture and so its own empty folders. Sources that a test may change or
// needs under another name are copied into m_in, which keeps m_out free for checks that nothing
// but the expected output is there. m_env is declared first, so it is set up before the folders
// and outlives them.
class CPDFCompressMissionTest : public ::testing::Test {
protected:
    CPDFCompressMissionTest() {
        settings.outputdir = Wide(m_out.path()) + L"/";
        // Type 1 writes into outputdir; with type 0 the output goes beside the source and
        // outputdir is ignored.
        settings.outputType = 1;
    }

    // Compresses the file with the current settings on this thread; Run's result.
    int Compress(const ItemPtr& item) {
        // A mission is built for each call from the settings of that moment, so a test can change
        // them between calls.
        CPDFCompressMission mission(item, settings);
        return mission.Run();
    }
    // The source need not exist: the missing.pdf case builds its item this way too and fails only
    // in the run.
    ItemPtr Item(const fs::path& source) const { return std::make_shared<CPDFCompressItem>(Wide(source)); }

    // Expects a finished item whose texts agree with the disk. The size text is worked out again
    // from the output file itself, so it holds both for a compressed result and for a copy of the
    // source. The ASSERT leaves only this helper; the calling test goes on.
    static void ExpectDone(const CPDFCompressItem& item) {
        EXPECT_EQ(item.stage, StageDone);
        EXPECT_EQ(item.missionState, MissionEnded);
        EXPECT_EQ(item.errorCode, 0);
        EXPECT_EQ(item.errorText, L"");
        EXPECT_EQ(item.progress, 100.0);
        const fs::path out(win32::PathToNative(item.outputPath));
        ASSERT_TRUE(fs::is_regular_file(out));
        EXPECT_EQ(item.resultText, FormatFileSize(fs::file_size(out)).str());
    }
    // Expects what a stopped run leaves: the item is back in its state before the run, with
    // neither the stop's code and text nor an output path, so it can be started again.
    static void ExpectIdleWithoutOutput(const CPDFCompressItem& item) {
        EXPECT_EQ(item.stage, StageIdle);
        EXPECT_EQ(item.missionState, MissionNone);
        EXPECT_EQ(item.errorCode, 0);
        EXPECT_EQ(item.errorText, L"");
        EXPECT_EQ(item.progress, 0.0);
        EXPECT_EQ(item.outputPath, L"");
    }

    MissionEnvironment m_env;
    TempDir m_out;
    TempDir m_in;
    CPDFOutParam settings;
};

}  // namespace

TEST(CPDFCompressMissionSettingsTest, EveryLevelAndRatioNamesItsResolutionWithDownsampling) {
    // Model 0 goes by the level and ignores the ratio; model 1 goes by the ratio and ignores the
    // level. Values outside the known ones fall back rather than being rounded: levels 7 and -1
    // give 150, and ratios 55 and 1 give 72, although 1 lies nearest to 10, whose resolution is
    // 150. Any other model gives preset 0 at 72.
    const struct {
        int model, level, ratio;
        int preset, resolution;
    } kCases[] = {
        {0, 0, 50, 1, 40},   {0, 1, 50, 1, 72},   {0, 2, 50, 1, 150},  {0, 7, 50, 1, 150},  {0, -1, 10, 1, 150},
        {1, 1, 10, 1, 150},  {1, 1, 20, 1, 130},  {1, 1, 30, 1, 110},  {1, 1, 40, 1, 90},   {1, 1, 50, 1, 72},
        {1, 1, 60, 1, 60},   {1, 1, 70, 1, 50},   {1, 1, 80, 1, 45},   {1, 1, 90, 1, 40},   {1, 1, 100, 1, 30},
        {1, 0, 55, 1, 72},   {1, 2, 1, 1, 72},    {2, 0, 100, 0, 72},  {-1, 0, 100, 0, 72},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.model << "/" << c.level << "/" << c.ratio);
        const auto s = CPDFCompressMission::SettingsFor(c.model, c.level, c.ratio);
        EXPECT_EQ(s.level, c.preset);
        EXPECT_EQ(s.resolution, c.resolution);
        EXPECT_TRUE(s.downsample);
    }
}

TEST_F(CPDFCompressMissionTest, EachLevelAndRatioGivesAReadableFileAndStrongerLevelsAreNeverLarger) {
    const struct {
        int model, level, ratio;
    } kSettings[] = {{0, 0, 50}, {0, 1, 50}, {0, 2, 50},  // the quick levels, strongest first
                     {1, 0, 10}, {1, 0, 20}, {1, 0, 30}, {1, 0, 40}, {1, 0, 50},
                     {1, 0, 60}, {1, 0, 70}, {1, 0, 80}, {1, 0, 90}, {1, 0, 100}};
    const fs::path source = Fixture("photo.pdf");
    const std::string before = pdf_fixtures::ReadBytes(source);
    std::vector<uintmax_t> quickSizes;
    for (const auto& s : kSettings) {
        SCOPED_TRACE(testing::Message() << s.model << "/" << s.level << "/" << s.ratio);
        settings.model = s.model;
        settings.level = s.level;
        settings.ratio = s.ratio;
        const ItemPtr item = Item(source);
        // One source serves all settings, and each run adds a further numbered output to the same
        // folder, so the path must be taken from the item.
        EXPECT_EQ(Compress(item), 0);
        ExpectDone(*item);
        const fs::path out(win32::PathToNative(item->outputPath));
        EXPECT_EQ(gs_test::PopplerPageCount(out), 2);
        const uintmax_t size = fs::file_size(out);
        // Equal is allowed, because a result that does not get smaller is replaced by a copy of
        // the source.
        EXPECT_LE(size, fs::file_size(source));
        // The trailer ID is left out of the measured size so that it has no part in comparing the
        // levels.
        if (s.model == 0) quickSizes.push_back(pdf_fixtures::SizeWithoutTrailerId(out));
    }
    // Ratios close in resolution are not always ordered by size (on this file Ghostscript's
    // 40 dpi output is larger than its 45 dpi one); the quick levels are.
    ASSERT_EQ(quickSizes.size(), 3u);
    EXPECT_LE(quickSizes[0], quickSizes[1]);
    EXPECT_LE(quickSizes[1], quickSizes[2]);
    // The quick levels run at 40 and 150 dpi. An image's pixel count goes with the square of the
    // resolution, here about (150 / 40)^2 = 14 times as many, so a factor of 4 leaves ample room
    // for the parts of the file that do not shrink.
    EXPECT_LT(quickSizes[0] * 4, quickSizes[2]);  // the levels really differ
    EXPECT_EQ(pdf_fixtures::ReadBytes(source), before);
}

// If the level did not reach grey images, both runs would give about the same size, which the
// check on colour photos alone would not show.
TEST_F(CPDFCompressMissionTest, GreyScansFollowTheLevel) {
    const fs::path source = Fixture("grey-scan.pdf");
    uintmax_t sizes[2] = {};
    const int kLevels[] = {0, 2};  // the strongest and the weakest quick level
    for (int i = 0; i < 2; ++i) {
        settings.model = 0;
        settings.level = kLevels[i];
        const ItemPtr item = Item(source);
        EXPECT_EQ(Compress(item), 0);
        ExpectDone(*item);
        sizes[i] = fs::file_size(win32::PathToNative(item->outputPath));
    }
    // sizes[0] comes from level 0 at 40 dpi and sizes[1] from level 2 at 150 dpi, so the first
    // must be less than half the second.
    EXPECT_LT(sizes[0] * 2, sizes[1]);
}

TEST_F(CPDFCompressMissionTest, AResultThatIsNotSmallerLeavesAnExactCopyOfTheSource) {
    const ItemPtr item = Item(Fixture("tiny.pdf"));
    EXPECT_EQ(Compress(item), 0);
    ExpectDone(*item);
    EXPECT_EQ(item->outputPath, Wide(m_out.path() / "tiny.pdf"));
    EXPECT_EQ(pdf_fixtures::ReadBytes(m_out.path() / "tiny.pdf"), pdf_fixtures::ReadBytes(Fixture("tiny.pdf")));
    // The size text of the result equals that of the source because the output has the same bytes.
    EXPECT_EQ(item->resultText, item->sizeText);
}

// A stand-in worker that reports one good page after running `body` (see gs_test::StandInWorker).
class OnePageWorker : public gs_test::StandInWorker {
public:
    // Records is static because it is called for the base class's argument, before this object's
    // own part exists.
    explicit OnePageWorker(const std::string& body) : StandInWorker(Records(), body) {}

private:
    // Builds the stream of a run without errors: the announced page range, the one page, then
    // result 0. The report is the same whatever the body writes, so a test decides through the
    // body alone what the mission finds in the output file.
    static std::string Records() {
        std::string records;
        gsworker::AppendRecord(records, gsworker::kStdoutRecord, "Processing pages 1 through 1.\n");
        gsworker::AppendRecord(records, gsworker::kStdoutRecord, "Page 1\n");
        gsworker::AppendRecord(records, gsworker::kResultRecord, gsworker::ResultPayload(0));
        return records;
    }
};

TEST_F(CPDFCompressMissionTest, OnlyAStrictlySmallerResultIsKept) {
    const fs::path source = CopyFixture("text.pdf", m_in.path() / "a.pdf");
    const std::string sourceBytes = pdf_fixtures::ReadBytes(source);
    // The middle case has the source's exact size but other bytes, so the content shows which of
    // the two files was kept.
    const struct {
        int sizeChange;  // of the stand-in's output against the source
        bool kept;
    } kCases[] = {{-1, true}, {0, false}, {1, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.sizeChange);
        TempDir out;
        settings.outputdir = Wide(out.path());
        const OnePageWorker worker("head -c $(($(stat -c %s \"$src\") + (" + std::to_string(c.sizeChange) +
                                   "))) /dev/zero | tr '\\0' x > \"$out\"");
        const ItemPtr item = Item(source);
        EXPECT_EQ(Compress(item), 0);
        ExpectDone(*item);
        const std::string bytes = pdf_fixtures::ReadBytes(out.path() / "a.pdf");
        if (c.kept) {
            EXPECT_EQ(bytes, std::string(sourceBytes.size() - 1, 'x'));
        } else {
            EXPECT_EQ(bytes, sourceBytes);
        }
        // The source replaced the output in two of the cases, and no hidden file of that exchange
        // may stay behind.
        EXPECT_EQ(FilesIn(out.path()), (std::vector<std::string>{"a.pdf"}));
    }
}

TEST_F(CPDFCompressMissionTest, AFailedCopyOfTheSourceFailsTheItemAndLeavesNothing) {
    // The output is larger than the source, which is then removed, so the copy that should
    // replace the output cannot be made.
    const ItemPtr item = Item(CopyFixture("text.pdf", m_in.path() / "gone.pdf"));
    {
        // The source goes away during the run and not before it, so the mission gets as far as
        // comparing sizes and fails only at the copy.
        const OnePageWorker worker("head -c 100000 /dev/zero > \"$out\"\nrm -f \"$src\"");
        EXPECT_EQ(Compress(item), 0);
    }
    EXPECT_EQ(item->stage, StageFailed);
    EXPECT_EQ(item->errorCode, CPDFCompressMission::kCopyFailedCode);
    EXPECT_NE(item->errorCode, -1);  // the code of a user's stop
    EXPECT_EQ(item->errorText, MissionEnvironment::Tr(L"复制源文件失败"));
    EXPECT_EQ(item->outputPath, L"");
    EXPECT_EQ(item->resultText, L"--");
    // The oversized output must go as well: without the copy there is no acceptable file to put
    // under the final name.
    EXPECT_TRUE(FilesIn(m_out.path()).empty());
}

TEST_F(CPDFCompressMissionTest, GhostscriptWritesAHiddenNameAndOnlyACheckedResultGetsTheFinalName) {
    // The source and the listing both lie in m_in, so neither can turn up in the listing of the
    // output folder.
    const fs::path source = CopyFixture("text.pdf", m_in.path() / "a.pdf");
    const fs::path seen = m_in.path() / "seen.txt";
    const struct {
        const char* what;
        std::string body;  // after the listing of the output folder
        bool done;
    } kCases[] = {
        {"a smaller result", "printf 'small' > \"$out\"", true},
        {"a larger result, replaced by the source", "head -c 100000 /dev/zero > \"$out\"", true},
        {"a result with no pages", ": > \"$out\"", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir out;
        settings.outputdir = Wide(out.path());
        // The path given to the worker is a link, and readlink tells the file behind it. The first
        // line written is that file's name and the lines after it list its folder; ls needs -A to
        // show names that begin with a dot. All of this runs before the body touches the output.
        const OnePageWorker worker("{ basename \"$(readlink \"$out\")\"; ls -A \"$(dirname \"$(readlink \"$out\")\")\"; } > '" +
                                   seen.string() + "'\n" +
                                   c.body);
        const ItemPtr item = Item(source);
        EXPECT_EQ(Compress(item), 0);
        // While Ghostscript ran, its output was a hidden file and nothing had the final name.
        const std::string listing = TempDir::ReadFile(seen);
        // Cuts the text at the first line break: the hidden name before it, the folder's listing
        // after it.
        const std::string written = listing.substr(0, listing.find('\n'));
        EXPECT_EQ(written.front(), '.');
        EXPECT_EQ(fs::path(written).extension(), ".pdf");
        const std::string others = listing.substr(listing.find('\n') + 1);  // the name Ghostscript made, if yet
        EXPECT_TRUE(others.empty() || others == written + "\n") << others;
        if (c.done) {
            ExpectDone(*item);
            EXPECT_EQ(item->outputPath, Wide(out.path() / "a.pdf"));
            EXPECT_EQ(FilesIn(out.path()), (std::vector<std::string>{"a.pdf"}));
        } else {
            EXPECT_EQ(item->stage, StageFailed);
            EXPECT_EQ(item->outputPath, L"");
            EXPECT_TRUE(FilesIn(out.path()).empty());
        }
    }
}

// Another user who may write into the output folder swaps every hidden name for a link to the
// user's own file as soon as it appears or goes: Ghostscript and the copy of a source that did
// not get smaller write into the file the mission made, never through the name.
TEST_F(CPDFCompressMissionTest, ALinkPutInPlaceOfTheHiddenOutputIsNeverWrittenThrough) {
    const fs::path precious = m_in.path() / "precious.txt";
    const struct {
        const char* fixture;
        bool copy;
    } kCases[] = {{"photo.pdf", false}, {"tiny.pdf", true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.fixture);
        // Written anew for each case, so damage done in one case cannot show up as a failure of
        // the next.
        m_in.WriteFile("precious.txt", "the user's own");
        TempDir out;
        settings.outputdir = Wide(out.path());
        const fs::path source = CopyFixture(c.fixture, m_in.path() / "doc.pdf");
        // The swapper has to be watching before the mission starts, or the first hidden name could
        // come and go unseen.
        const testing_support::NameSwapper swapper(out.path().string(), precious.string());
        ASSERT_TRUE(swapper.Watching());
        const ItemPtr item = Item(source);
        EXPECT_EQ(Compress(item), 0);
        ExpectDone(*item);
        // Without at least one swap the run would pass without having met a link at all.
        EXPECT_GT(swapper.Swaps(), 0);
        EXPECT_TRUE(TempDir::ReadFile(precious) == "the user's own") << "the user's own file was written through a link";
        const fs::path result = out.path() / "doc.pdf";
        EXPECT_FALSE(fs::is_symlink(result));
        const std::string bytes = pdf_fixtures::ReadBytes(result);
        EXPECT_EQ(bytes.compare(0, 5, "%PDF-"), 0);
        // photo.pdf must differ from its source, which shows that Ghostscript's own output was
        // kept, and tiny.pdf must equal it, which shows that the copy was made. So both ways of
        // writing the output have run against the swapper.
        EXPECT_EQ(bytes == pdf_fixtures::ReadBytes(source), c.copy);
    }
}

TEST_F(CPDFCompressMissionTest, AFullDiskFailsWithTheOutputCodeNamingAFullDiskAndLeavesNothing) {
    // Ghostscript reports the failed write of a full disk ("ioerror ... on closing") and still
    // returns 0.
    const fs::path source = CopyFixture("text.pdf", m_in.path() / "a.pdf");
    // A first run without a limit finds out how large the output gets, so that half of it is sure
    // to cut the second run short.
    const ItemPtr whole = Item(source);
    ASSERT_EQ(Compress(whole), 0);
    ExpectDone(*whole);
    const uintmax_t size = fs::file_size(win32::PathToNative(whole->outputPath));
    // Keeps the limit at 500 bytes or more, so the write can begin and fails partway.
    ASSERT_GT(size, 1000u);

    TempDir out;
    settings.outputdir = Wide(out.path());
    const ItemPtr item = Item(source);
    {
        // The limit holds for the run only and is lifted before the results are read.
        const gs_test::ScopedFileSizeLimit limit(size / 2);
        EXPECT_EQ(Compress(item), 0);
    }
    EXPECT_EQ(item->stage, StageFailed);
    // A shortage of descriptors gives the same code, so only the text tells the user which of the
    // two happened.
    EXPECT_EQ(item->errorCode, ConvertMission::kOutputPathCode);
    EXPECT_EQ(item->errorText, MissionEnvironment::Tr(L"硬件(磁盘)存储空间不足"));
    EXPECT_EQ(item->outputPath, L"");
    EXPECT_EQ(item->resultText, L"--");
    EXPECT_TRUE(FilesIn(out.path()).empty());
}

// A failed run whose engine left its hidden file behind: the mission alone decides that the
// file never gets the final name.
TEST_F(CPDFCompressMissionTest, AFailedRunNeverGivesWhatItLeftTheFinalName) {
    const fs::path folder = m_in.path() / "folder.pdf";
    fs::create_directories(folder);
    const fs::path fifo = m_in.path() / "fifo.pdf";
    // Opening a FIFO for reading normally waits until somebody writes to it. Nobody does here, so
    // a mission that simply opened its source would hang this test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const fs::path source = CopyFixture("text.pdf", m_in.path() / "a.pdf");
    std::string failedRun;
    // A lone failing result with no page records before it.
    gsworker::AppendRecord(failedRun, gsworker::kResultRecord, gsworker::ResultPayload(-100));
    const struct {
        const char* what;
        fs::path source;
        std::string worker;  // a stand-in's body; empty for the built worker
    } kCases[] = {
        {"a folder as the source", folder, ""},
        {"a FIFO as the source", fifo, ""},
        // Ghostscript failed and a folder stands at its output, which no file delete removes.
        {"an output that could not be removed", source, "rm -f \"$out\"\nmkdir \"$out\"\ntouch \"$out/page\""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir out;
        settings.outputdir = Wide(out.path());
        std::unique_ptr<gs_test::StandInWorker> worker;
        // The other cases leave the pointer empty and run with the built worker.
        if (!c.worker.empty()) worker = std::make_unique<gs_test::StandInWorker>(failedRun, c.worker);
        const ItemPtr item = Item(c.source);
        EXPECT_EQ(Compress(item), 0);
        worker.reset();
        EXPECT_EQ(item->stage, StageFailed);
        EXPECT_NE(item->errorCode, 0);
        EXPECT_EQ(item->outputPath, L"");
        EXPECT_FALSE(fs::exists(out.path() / c.source.filename())) << "the final name";
        // A hidden leftover is accepted here, unlike in the other failure tests, because the
        // engine could not remove it. Any name without a leading dot would be a failed result
        // shown to the user.
        for (const std::string& name : FilesIn(out.path())) EXPECT_EQ(name.front(), '.') << name;
    }
}

TEST_F(CPDFCompressMissionTest, OutputNamesTakeTheFirstFreeNumber) {
    const fs::path source = CopyFixture("text.pdf", m_in.path() / "a.pdf");
    // The plain name is tried first and then (1), (2) and so on up to the first free one. With
    // a.pdf, a(1).pdf and a(2).pdf taken the result is a(3).pdf; with only a(1).pdf taken the
    // plain name is still free and is used.
    const struct {
        std::vector<const char*> existing;
        const char* want;
    } kCases[] = {
        {{}, "a.pdf"},
        {{"a.pdf"}, "a(1).pdf"},
        {{"a.pdf", "a(1).pdf", "a(2).pdf"}, "a(3).pdf"},
        {{"a(1).pdf"}, "a.pdf"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.want);
        TempDir out;
        for (const char* name : c.existing) out.WriteFile(name, "taken");
        settings.outputdir = Wide(out.path());
        const ItemPtr item = Item(source);
        EXPECT_EQ(Compress(item), 0);
        EXPECT_EQ(item->outputPath, Wide(out.path() / c.want));
        EXPECT_EQ(gs_test::PopplerPageCount(out.path() / c.want), 3);
        // Files that were there before must keep their content: a taken name is passed over, never
        // replaced.
        for (const char* name : c.existing) EXPECT_EQ(TempDir::ReadFile(out.path() / name), "taken");
    }
}

TEST_F(CPDFCompressMissionTest, OutputFolderFollowsTheSettingsAndTheProductSubFolder) {
    const fs::path source = CopyFixture("text.pdf", m_in.path() / "src" / "a.pdf");
    // The order of the rows matters. The first writes beside the source, whose own name is taken,
    // hence a(1).pdf. The two rows for folder x share it: the first creates the folder and a.pdf,
    // so the second, which differs only in the closing separator, gets a(1).pdf.
    const struct {
        const char* what;
        int outputType;
        std::wstring outputdir;
        bool subFolder;
        fs::path want;
    } kCases[] = {
        {"next to the source, never over it", 0, Wide(m_out.path()), false, m_in.path() / "src" / "a(1).pdf"},
        {"custom folder without separator", 1, Wide(m_out.path() / "x"), false, m_out.path() / "x" / "a.pdf"},
        {"custom folder with separator", 1, Wide(m_out.path() / "x") + L"/", false, m_out.path() / "x" / "a(1).pdf"},
        {"custom folder, sub-folder", 1, Wide(m_out.path() / "y"), true, m_out.path() / "y" / "PelloraRODiver" / "a.pdf"},
        {"next to the source, sub-folder", 0, L"", true, m_in.path() / "src" / "PelloraRODiver" / "a.pdf"},
    };
    const std::string before = pdf_fixtures::ReadBytes(source);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        settings.outputType = c.outputType;
        settings.outputdir = c.outputdir;
        // This setting belongs to the whole process and not to the mission, so each row sets it,
        // also to false.
        GlobalSetting::Instance().doneCreatDir = c.subFolder;
        const ItemPtr item = Item(source);
        EXPECT_EQ(Compress(item), 0);
        EXPECT_EQ(item->outputPath, Wide(c.want));
        EXPECT_EQ(gs_test::PopplerPageCount(c.want), 3);
        EXPECT_EQ(pdf_fixtures::ReadBytes(source), before);
    }
}

TEST_F(CPDFCompressMissionTest, AwkwardNamesCompressBesideTheirSource) {
    // Among these are characters with a meaning in format strings, shells, PostScript strings and
    // patterns, a name that reads like a Ghostscript option, and an extension in capitals. The
    // content is text.pdf throughout, so a failure can only come from the name.
    const char* const kNames[] = {"a b c.pdf",       "100% rep%d.pdf",      "it's \"quoted\".pdf", "[x] {y} (z).pdf",
                                  "open(paren.pdf",  "中文 文件名.pdf",     "-dNOSAFER.pdf",       "a.b.c.PDF"};
    settings.outputType = 0;
    for (const char* name : kNames) {
        SCOPED_TRACE(name);
        const fs::path source = CopyFixture("text.pdf", m_in.path() / name);
        const ItemPtr item = Item(source);
        EXPECT_EQ(Compress(item), 0);
        ExpectDone(*item);
        const fs::path out(win32::PathToNative(item->outputPath));
        EXPECT_EQ(out.parent_path(), m_in.path());
        // The number goes between title and extension, and the extension keeps its case: a.b.c.PDF
        // becomes a.b.c(1).PDF.
        EXPECT_EQ(Wide(out.filename()), item->title + L"(1)." + item->extension);
        EXPECT_EQ(gs_test::PopplerPageCount(out), 3);
        EXPECT_EQ(pdf_fixtures::ReadBytes(source), pdf_fixtures::ReadBytes(Fixture("text.pdf")));
    }
    // The folder collects the files of all rounds: eight sources and eight outputs make 16, and a
    // hidden leftover would raise the count.
    EXPECT_EQ(FilesIn(m_in.path()).size(), 2 * std::size(kNames));  // nothing but sources and outputs
}

TEST_F(CPDFCompressMissionTest, UnusableSourcesFailWithAReasonAndLeaveNothing) {
    // The codes follow what the run finds and not what is wrong with the file: an encrypted PDF
    // and one with zero pages both yield no pages and share a code, as do a truncated file and one
    // with garbled content. The missing file's -1 is also the code of a user's stop, but a stop
    // ends in StageIdle and not in StageFailed.
    const struct {
        const char* name;
        int code;  // 0: Ghostscript's own (negative) code
        const wchar_t* text;
    } kCases[] = {
        {"encrypted.pdf", CPDFCompress::kNoPagesCode, L"无法读取PDF内容，文件可能已加密或已损坏"},
        {"truncated.pdf", CPDFCompress::kPageErrorCode, L"PDF页面已损坏，无法完整压缩"},
        {"empty.pdf", CPDFCompress::kNotPdfCode, L"PDF文件无法处理"},
        {"zero-pages.pdf", CPDFCompress::kNoPagesCode, L"无法读取PDF内容，文件可能已加密或已损坏"},
        {"garbled-content.pdf", CPDFCompress::kPageErrorCode, L"PDF页面已损坏，无法完整压缩"},
        {"fake.pdf", CPDFCompress::kNotPdfCode, L"PDF文件无法处理"},
        {"postscript.pdf", CPDFCompress::kNotPdfCode, L"PDF文件无法处理"},
        {"missing.pdf", -1, CPDFCompress::kWordInputError},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const bool missing = std::string(c.name) == "missing.pdf";
        const fs::path source = missing ? m_in.path() / c.name : Fixture(c.name);
        const std::string before = missing ? "" : pdf_fixtures::ReadBytes(source);
        const ItemPtr item = Item(source);
        EXPECT_EQ(Compress(item), 0);
        EXPECT_EQ(item->stage, StageFailed);
        EXPECT_EQ(item->missionState, MissionEnded);
        if (c.code == 0) {
            EXPECT_LT(item->errorCode, 0);
        } else {
            EXPECT_EQ(item->errorCode, c.code);
        }
        // The text for a missing file is expected as it stands, the others in their translated
        // form.
        EXPECT_EQ(item->errorText, missing ? std::wstring(c.text) : MissionEnvironment::Tr(c.text));
        EXPECT_EQ(item->outputPath, L"");
        EXPECT_EQ(item->resultText, L"--");
        EXPECT_TRUE(FilesIn(m_out.path()).empty());
        if (!missing) {
            // The fixtures are used in place and shared with other tests, so a failed run must not
            // change them either.
            EXPECT_EQ(pdf_fixtures::ReadBytes(source), before);
        }
    }
}

TEST_F(CPDFCompressMissionTest, AnUnusableOutputFolderFailsWithMinusThree) {
    m_out.WriteFile("file", "in the way");
    // Puts a plain file where the product sub-folder would go; the folder "blocked" around it is a
    // usable one.
    m_out.WriteFile("blocked/PelloraRODiver", "in the way");
    const struct {
        const char* what;
        std::wstring outputdir;
        bool subFolder;
    } kCases[] = {
        {"a file in the folder's place", Wide(m_out.path() / "file"), false},
        {"a file on the way", Wide(m_out.path() / "file" / "deeper"), false},
        {"a file in the sub-folder's place", Wide(m_out.path() / "blocked"), true},
        {"no folder at all", L"", false},
    };
    const fs::path source = Fixture("text.pdf");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        settings.outputdir = c.outputdir;
        GlobalSetting::Instance().doneCreatDir = c.subFolder;
        const ItemPtr item = Item(source);
        // The mission ends before any compression, and the return value says so as well as the
        // item.
        EXPECT_EQ(Compress(item), CPDFCompressMission::kNoOutputFolder);
        EXPECT_EQ(item->stage, StageFailed);
        EXPECT_EQ(item->missionState, MissionEnded);
        EXPECT_EQ(item->errorCode, -3);
        EXPECT_EQ(item->errorText, MissionEnvironment::Tr(L"输出路径错误"));
        EXPECT_EQ(item->outputPath, L"");
    }
    // Whatever stood in the way is still there, and no partly made folder has been added.
    EXPECT_EQ(FilesIn(m_out.path()), (std::vector<std::string>{"blocked", "file"}));
    EXPECT_EQ(FilesIn(m_out.path() / "blocked"), (std::vector<std::string>{"PelloraRODiver"}));
}

// Rows hold no descriptor: a list longer than the descriptors left converts. A process that has
// none left says so rather than blaming the output folder.
TEST_F(CPDFCompressMissionTest, ALongListConvertsAndAShortageOfDescriptorsIsSaidAsSuch) {
    const fs::path source = Fixture("text.pdf");
    std::vector<ItemPtr> rows;
    {
        // A hundred rows against 32 spare descriptors: if each row kept one open, they would run
        // out about a third of the way through the list.
        const testing_support::ScopedDescriptorLimit limit(32);
        ASSERT_TRUE(limit.lowered());
        for (int i = 0; i < 100; ++i) {
            const fs::path link = m_in.path() / ("p" + std::to_string(i) + ".pdf");
            // Hard links give a hundred names without a hundred copies. They need the fixtures and
            // the temporary folder to be on the same file system.
            fs::create_hard_link(source, link);
            rows.push_back(Item(link));
        }
        // Only the last row is compressed, while the vector keeps all the others alive along with
        // anything they might hold.
        EXPECT_EQ(Compress(rows.back()), 0);
    }
    ExpectDone(*rows.back());

    const ItemPtr item = Item(source);
    {
        // The item is made before the limit falls, so the shortage meets the mission alone. Not
        // even the output folder can be opened then, which is why Run returns the same value as
        // for an unusable folder.
        const testing_support::ScopedDescriptorLimit none(0);
        ASSERT_TRUE(none.lowered());
        EXPECT_EQ(Compress(item), CPDFCompressMission::kNoOutputFolder);
    }
    EXPECT_EQ(item->stage, StageFailed);
    EXPECT_EQ(item->errorCode, ConvertMission::kOutputPathCode);
    EXPECT_EQ(item->errorText, MissionEnvironment::Tr(L"文件资源耗尽"));
    EXPECT_EQ(item->outputPath, L"");
}

// A product sub-folder that someone else controls is not written into: another user's, one
// others may write to, or a link (to a folder of the user's own, even).
TEST_F(CPDFCompressMissionTest, AProductSubFolderSomeoneElseControlsIsNotUsed) {
    const fs::path source = Fixture("text.pdf");
    GlobalSetting::Instance().doneCreatDir = true;
    // Each row breaks one condition only. The sticky bit stops others from removing files that are
    // not theirs but not from adding their own, so such a folder is refused too. The other user's
    // folder is not writable by others, so its owner is the sole reason to refuse it.
    const struct {
        const char* what;
        fs::perms mode;
        bool link;
        bool otherOwner;
    } kCases[] = {
        {"writable by all", fs::perms::all, false, false},
        {"writable by all, sticky", fs::perms::all | fs::perms::sticky_bit, false, false},
        {"a link to the user's own folder", fs::perms::owner_all, true, false},
        {"another user's", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read, false, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir out;
        settings.outputdir = Wide(out.path());
        const fs::path sub = out.path() / "PelloraRODiver";
        // For the link case the real folder stands beside the link, and the check at the end looks
        // into the real one, so a file written through the link would be found.
        const fs::path real = c.link ? out.path() / "mine" : sub;
        fs::create_directory(real);
        // Set separately because the process's umask may take away mode bits when a folder is
        // created.
        fs::permissions(real, c.mode);
        if (c.link) fs::create_directory_symlink(real, sub);
        if (c.otherOwner && ::chown(real.c_str(), 65534, 65534) != 0) {
            // Only root can give a folder away; the other cases still run.
            continue;
        }
        const ItemPtr item = Item(source);
        EXPECT_EQ(Compress(item), CPDFCompressMission::kNoOutputFolder);
        EXPECT_EQ(item->stage, StageFailed);
        EXPECT_EQ(item->errorCode, -3);
        EXPECT_EQ(item->outputPath, L"");
        EXPECT_TRUE(FilesIn(real).empty());
    }
    // The user's own folder, writable by the user alone, is used.
    TempDir out;
    // The counterpart to the refused folders: reading and entering by the group is accepted, since
    // neither lets the group change anything. It also shows that the refusals above do not come
    // from the sub-folder setting as such.
    settings.outputdir = Wide(out.path());
    fs::create_directory(out.path() / "PelloraRODiver");
    fs::permissions(out.path() / "PelloraRODiver", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const ItemPtr item = Item(source);
    EXPECT_EQ(Compress(item), 0);
    ExpectDone(*item);
}

TEST_F(CPDFCompressMissionTest, ACancelBeforeTheRunEndsItAtOnceWithoutOutput) {
    const ItemPtr item = Item(Fixture("text.pdf"));
    CPDFCompressMission mission(item, settings);
    EXPECT_TRUE(mission.Cancel());
    // Before Run the item carries the stop's code and text. Run then sees the stop, does no work
    // and clears both, so a stopped row ends idle and not failed.
    EXPECT_EQ(item->errorCode, -1);
    EXPECT_EQ(item->errorText, MissionEnvironment::Tr(L"用户停止"));
    EXPECT_EQ(mission.Run(), 0);
    ExpectIdleWithoutOutput(*item);
    EXPECT_TRUE(FilesIn(m_out.path()).empty());
}

TEST_F(CPDFCompressMissionTest, AMissionLeavesTheNextFilesWorkerReady) {
    const ItemPtr item = Item(Fixture("tiny.pdf"));
    EXPECT_EQ(Compress(item), 0);
    ExpectDone(*item);
    // The mission was a local of Compress and is gone by now, yet its process still has a worker
    // child: the worker belongs to no single mission and waits for the next file.
    EXPECT_TRUE(gs_test::FindWorkerChild());
    gs_test::UseBuiltWorker();  // it goes with the program it runs
    EXPECT_FALSE(gs_test::FindWorkerChild());
}

TEST_F(CPDFCompressMissionTest, CancellingADoneItemChangesNothing) {
    const ItemPtr item = Item(Fixture("tiny.pdf"));
    CPDFCompressMission mission(item, settings);
    EXPECT_EQ(mission.Run(), 0);
    // Cancel returns true for an ended run as well, so its result does not tell whether anything
    // was stopped. The check after it shows that the output stays and that the item does not take
    // on the stop's -1.
    EXPECT_TRUE(mission.Cancel());
    ExpectDone(*item);
}

TEST_F(CPDFCompressMissionTest, CancellingALongRunStopsGhostscriptAtOnceAndLeavesNothing) {
    const ItemPtr item = Item(Fixture("long.pdf"));
    CPDFCompressMission mission(item, settings);
    // The future of std::async waits for its thread when it is destroyed. It is declared after the
    // mission and the item, so it goes first, and a failed ASSERT below cannot leave Run working
    // on a mission that no longer exists.
    auto run = std::async(std::launch::async, [&mission] { return mission.Run(); });
    // Progress above zero means that Ghostscript is already on the pages, so the stop lands in the
    // middle of a run and not before it, which is tested separately.
    ASSERT_TRUE(mission_test::WaitFor([&] { return item->progress > 0.0; }));
    ASSERT_FALSE(item->outputPath.empty());  // the worker only writes it before Ghostscript starts
    EXPECT_TRUE(mission.Cancel());
    // Waiting with a bound comes before get(), which would otherwise wait for as long as the run
    // takes.
    ASSERT_EQ(run.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(run.get(), 0);
    ExpectIdleWithoutOutput(*item);
    EXPECT_TRUE(FilesIn(m_out.path()).empty());
    // A stop ends the worker process itself, whereas a finished run leaves one waiting for the
    // next file.
    EXPECT_FALSE(gs_test::FindWorkerChild());
}

namespace {

// Rows run as the page runs them: the manager's worker slot, its messages pumped on this thread.
class CPDFCompressMissionRunTest : public mission_test::ManagerFixture {
protected:
    // Pumps until the run ends; false when the deadlock guard ended the wait, after stopping
    // every row, so that no worker is left busy.
    bool RunEnds() {
        if (recorder.PumpUntilRunEnds()) return true;
        manager.CancelAll();
        // The stopped rows end through messages too, so these have to be pumped before the fixture
        // is taken down.
        recorder.PumpUntilRunEnds();
        return false;
    }
};

}  // namespace

// Ghostscript would run the program, "%PDF-" in its comment or not, and it never ends: its row
// fails at once with the reason of a file that is no PDF, and the worker goes on to the next row.
TEST_F(CPDFCompressMissionRunTest, APostScriptProgramNamedLikeAPdfFailsAndThePdfBesideItCompresses) {
    // This Item takes the fixture's name and the name the copy gets, so the PostScript program
    // appears in the list as an ordinary PDF.
    const ItemPtr program = Item("postscript-pdf-comment.pdf", "program.pdf");
    const ItemPtr pdf = Item("text.pdf", "text.pdf");
    // The program is added first, ahead of the PDF in the queue. If it kept the worker, the PDF
    // would never get its turn and RunEnds would return false.
    manager.AddMission(program);
    manager.AddMission(pdf);
    ASSERT_TRUE(RunEnds()) << "a row kept the worker busy";
    EXPECT_EQ(program->stage, StageFailed);
    EXPECT_EQ(program->result, ResultFailed);
    EXPECT_EQ(program->errorCode, CPDFCompress::kNotPdfCode);
    EXPECT_EQ(program->errorText, MissionEnvironment::Tr(L"PDF文件无法处理"));
    EXPECT_EQ(program->outputPath, L"");
    EXPECT_EQ(pdf->stage, StageDone);
    EXPECT_EQ(pdf->result, ResultSucceeded);
    EXPECT_EQ(gs_test::PopplerPageCount(m_out.path() / "text.pdf"), 3);
    // The PDF's output is the only file, so the refused program left nothing behind, not even a
    // hidden name.
    EXPECT_EQ(FilesIn(m_out.path()), (std::vector<std::string>{"text.pdf"}));
}
