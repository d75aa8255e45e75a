// Image-to-PDF missions run by the feature's controller and mission manager, with a test main
// window: output names, one-PDF mode, failures and cancels in each phase.

#include "CImage2PDFMission.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CImages2PdfConverter.h"
#include "ImageFixtures.h"
#include "ImagePdfFixtures.h"
#include "MissionFixture.h"
#include "NameSwapper.h"
#include "TextConvert.h"

namespace {

namespace fs = std::filesystem;
using image2pdf_testing::LoadPdf;
using image2pdf_testing::Rgb;
using image2pdf_testing::SamplePage;

// Samples the middle of each page and compares it with the expected colour, allowing 12 per
// channel for lossy image data. The page count is asserted first because the loop indexes pages by
// the expected list. A failed ASSERT leaves only this helper; the calling test goes on.
void ExpectColour(const fs::path& pdf, const std::vector<Rgb>& pages) {
    auto doc = LoadPdf(pdf);
    ASSERT_TRUE(doc) << pdf;
    ASSERT_EQ(doc->pages(), static_cast<int>(pages.size()));
    for (size_t i = 0; i < pages.size(); ++i) {
        const Rgb got = SamplePage(*doc, static_cast<int>(i), 0.5, 0.5);
        EXPECT_NEAR(got.r, pages[i].r, 12) << "page " << i;
        EXPECT_NEAR(got.g, pages[i].g, 12) << "page " << i;
        EXPECT_NEAR(got.b, pages[i].b, 12) << "page " << i;
    }
}

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
// The colour name "lime" in the image commands is full green, 0,255,0; "green" there would be the
// darker 0,128,0.
constexpr Rgb kLime{0, 255, 0};

// Everything the tests share, such as the controller, the recorder and the m_in, m_out and
// m_scripts folders, is inherited from the base fixture.
class CImage2PDFMissionTest : public image2pdf_testing::MissionFixture {};

TEST_F(CImage2PDFMissionTest, EachRowBecomesAPdfNamedAfterItBesideItsSourceWithoutOverwriting) {
    // With output type 0 the PDF goes into the source's own folder, so the listing below includes
    // b.png itself.
    controller->settings.outputType = 0;
    const ItemPtr b = Solid("b.png", "red");
    ASSERT_TRUE(RunAll({b}));
    // The second run finds b.pdf taken and must pick b(1).pdf; the row's output path then names
    // the newer file.
    ASSERT_TRUE(RunAll({b}));
    EXPECT_EQ(Out(m_in.path()), (std::vector<std::string>{"b(1).pdf", "b.pdf", "b.png"}));
    EXPECT_EQ(ToUtf8(b->GetOutputPath()), (m_in.path() / "b(1).pdf").string());
    EXPECT_EQ(b->stage, StageDone);
    EXPECT_EQ(b->result, ResultSucceeded);
    EXPECT_EQ(b->progress, 100.0);
    ExpectColour(m_in.path() / "b.pdf", {kRed});
    EXPECT_EQ(TempEntries(), 0u);
}

// Another user who may write into the output folder swaps every hidden name for a link to the
// user's own file as soon as it appears or goes: the script writes into the file the mission
// made, never through a name.
TEST_F(CImage2PDFMissionTest, ALinkPutInPlaceOfTheHiddenPdfIsNeverWrittenThrough) {
    const std::filesystem::path precious = m_in.WriteFile("precious.txt", "the user's own");
    const ItemPtr doc = Solid("doc.png", "red");
    // Must be watching before the mission starts, or the hidden name could come and go without a
    // swap.
    const testing_support::NameSwapper swapper(m_out.path().string(), precious.string());
    ASSERT_TRUE(swapper.Watching());
    ASSERT_TRUE(RunAll({doc}));
    EXPECT_EQ(doc->result, ResultSucceeded);
    // Without at least one swap the checks below would pass without having tested anything.
    EXPECT_GT(swapper.Swaps(), 0);
    EXPECT_TRUE(testing_support::TempDir::ReadFile(precious) == "the user's own") << "the user's own file was written through a link";
    EXPECT_FALSE(std::filesystem::is_symlink(m_out.path() / "doc.pdf"));
    ExpectColour(m_out.path() / "doc.pdf", {kRed});
}

TEST_F(CImage2PDFMissionTest, OddAndLongNamesConvertUnderTheirOwnTitles) {
    std::string longTitle;
    // The character takes 3 bytes in UTF-8, so the title is 240 bytes long. A hidden name of the
    // form ".<title>.<random>.pdf" adds 6 bytes plus the random part, which leaves 9 bytes for
    // that part under the usual 255-byte limit on file names unless the title is cut. The final
    // name must still carry the whole title.
    for (int i = 0; i < 80; ++i) longTitle += "图";
    const std::vector<std::string> titles = {"line\nfeed", "100% 'q\" [x]", "  spaced  name ", longTitle};
    std::vector<ItemPtr> rows;
    for (const auto& title : titles) rows.push_back(Solid(title + ".png", "red"));
    ASSERT_TRUE(RunAll(rows));
    std::vector<std::string> want;
    for (const auto& title : titles) want.push_back(title + ".pdf");
    // The titles are not in alphabetical order, while the folder listing is compared as a sorted
    // list.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Out(m_out.path()), want);
    for (const auto& row : rows) EXPECT_EQ(row->result, ResultSucceeded) << ToUtf8(row->GetErrorText());
    EXPECT_EQ(TempEntries(), 0u);
}

TEST_F(CImage2PDFMissionTest, EveryRowIsReportedThenTheRunEndsAndFailuresLeaveNoPdf) {
    // With this global setting on, the PDFs land in a subfolder of the output folder, which is why
    // the listing below looks into sub.
    GlobalSetting::Instance().doneCreatDir = true;
    const ItemPtr a = Solid("a.png", "red");
    m_in.WriteFile("text.png", "not an image");
    const auto bad = std::make_shared<CImage2PDFItem>(FromUtf8((m_in.path() / "text.png").string()));
    const ItemPtr c = Solid("c 中 %'\".jpg", "blue");
    ASSERT_TRUE(RunAll({a, bad, c}));
    // The failed row is reported in its place between the two good ones: a failure neither stops
    // the queue nor changes its order.
    EXPECT_EQ(recorder.FinishedItems<CImage2PDFItem>(), (Items{a.get(), bad.get(), c.get()}));
    EXPECT_EQ(recorder.RunEndCount(), 1);
    // The last message carries 1 in lParam, which marks the end of the run.
    EXPECT_EQ(recorder.entries.back().lParam, 1);
    const fs::path sub = m_out.path() / "PelloraRODiver";
    EXPECT_EQ(Out(sub), (std::vector<std::string>{"a.pdf", "c 中 %'\".pdf"}));
    EXPECT_EQ(bad->result, ResultFailed);
    EXPECT_EQ(bad->stage, StageFailed);
    EXPECT_EQ(bad->GetErrorCode(), -1);
    EXPECT_EQ(bad->GetErrorText(), L"图片解析异常，文件可能已损坏");
    // A failed row must not point at a PDF that does not exist.
    EXPECT_EQ(bad->GetOutputPath(), L"");
    EXPECT_EQ(c->result, ResultSucceeded);
    EXPECT_EQ(TempEntries(), 0u);
}

TEST_F(CImage2PDFMissionTest, OnePdfModeMergesTheListInItsOrderAsItStandsAtTheStart) {
    ConvertRowList<CImage2PDFItem> rows;
    // An empty text from Add means the image was accepted; any refusal ends the test here.
    ASSERT_EQ(rows.Add(FromUtf8(image2pdf_testing::MakeImage(m_in.path() / "x.jpg", {"-size", "40x30", "xc:red"}).string())), L"");
    ASSERT_EQ(rows.Add(FromUtf8(image2pdf_testing::MakeImage(m_in.path() / "y.png", {"-size", "40x30", "xc:blue"}).string())), L"");
    ASSERT_EQ(rows.Add(FromUtf8(image2pdf_testing::MakeImage(m_in.path() / "z.gif", {"-size", "40x30", "xc:lime"}).string())), L"");
    controller->settings.isoutputsinglepdf = 1;
    // The settings keep a pointer to this local list, so the list has to stay alive until the run
    // has ended.
    controller->settings.itemList = &rows;
    ASSERT_TRUE(RunAll(rows.Snapshot()));
    // One mission, for the first row.
    EXPECT_EQ(recorder.FinishedItems<CImage2PDFItem>(), Items{rows.At(0).get()});
    // The merged PDF takes the title of the first row plus a suffix, and the page colours follow
    // the list order x, y, z.
    ExpectColour(m_out.path() / "x_合并.pdf", {kRed, kBlue, kLime});
    // The mission belongs to the first row, yet every row of the list must show the shared outcome
    // and the same output path.
    for (const auto& row : rows.Snapshot()) {
        EXPECT_EQ(row->stage, StageDone);
        EXPECT_EQ(row->progress, 100.0);
        EXPECT_EQ(ToUtf8(row->GetOutputPath()), (m_out.path() / "x_合并.pdf").string());
    }

    // z moved to the top: the next PDF starts with it and is named after it.
    std::vector<int> selection = {2};
    // Moving index 2 to position 0 turns x, y, z into z, x, y.
    rows.Move(0, selection);
    ASSERT_TRUE(RunAll(rows.Snapshot()));
    ExpectColour(m_out.path() / "z_合并.pdf", {kLime, kRed, kBlue});
    EXPECT_EQ(TempEntries(), 0u);
}

TEST_F(CImage2PDFMissionTest, ReencodedImagesKeepTheirColoursOnTheirPages) {
    // Through the image library first: CMYK, 16 bits, alpha and a transparent colour survive it.
    ConvertRowList<CImage2PDFItem> rows;
    // The order of the cases is the order of the rows and so of the pages, which lets
    // ExpectColourPages match page and case by position.
    const auto& cases = image2pdf_testing::ColourCases();
    for (const auto& c : cases) {
        ASSERT_EQ(rows.Add(FromUtf8(image2pdf_testing::MakeColourImage(m_in.path(), c).string())), L"") << c.name;
    }
    controller->settings.isoutputsinglepdf = 1;
    controller->settings.itemList = &rows;
    ASSERT_TRUE(RunAll(rows.Snapshot()));
    // The file is named after the first row, so this relies on the first colour case producing an
    // image titled "red".
    image2pdf_testing::ExpectColourPages(m_out.path() / (std::string("red") + "_合并.pdf"), cases);
}

TEST_F(CImage2PDFMissionTest, AFailingScriptInOnePdfModeFailsEveryRowWithOneReport) {
    // The script exits without naming an image, so no row can be singled out and all of them get
    // the general code -1 and text.
    WithScript("sys.exit(2)");
    ConvertRowList<CImage2PDFItem> rows;
    for (const char* name : {"x.png", "y.png"}) {
        rows.Add(FromUtf8(image2pdf_testing::MakeImage(m_in.path() / name, {"-size", "8x8", "xc:red"}).string()));
    }
    controller->settings.isoutputsinglepdf = 1;
    controller->settings.itemList = &rows;
    ASSERT_TRUE(RunAll(rows.Snapshot()));
    // Two rows fail, but there was one mission and therefore one report.
    EXPECT_EQ(recorder.FinishedItems<CImage2PDFItem>().size(), 1u);
    for (const auto& row : rows.Snapshot()) {
        EXPECT_EQ(row->stage, StageFailed);
        EXPECT_EQ(row->GetErrorCode(), -1);
        EXPECT_EQ(row->GetErrorText(), L"转换进程错误");
        EXPECT_EQ(row->GetOutputPath(), L"");
    }
    // The result is checked on the first row alone, since that is the row the mission was started
    // for.
    EXPECT_EQ(rows.At(0)->result, ResultFailed);
    EXPECT_TRUE(Out(m_out.path()).empty());
    EXPECT_EQ(TempEntries(), 0u);
}

// The script's output and exit code work together: the "Failed image" line picks the row and the
// exit code picks the reason. Numbers in that line start at 1, so [2/3] with exit code 4 lands on
// rows.At(1) as code 4, while the other two rows keep the general -1. The same rule is then
// checked with a mission of a single image.
TEST_F(CImage2PDFMissionTest, TheRowOfTheImageAtFaultCarriesTheReasonInBothModes) {
    // The script fails on the second image of three and names it.
    WithScript("os.write(1, b'Current image[1/3]\\nFailed image[2/3]\\n')\nsys.exit(4)");
    ConvertRowList<CImage2PDFItem> rows;
    for (const char* name : {"x.png", "y.png", "z.png"}) {
        rows.Add(FromUtf8(image2pdf_testing::MakeImage(m_in.path() / name, {"-size", "8x8", "xc:red"}).string()));
    }
    controller->settings.isoutputsinglepdf = 1;
    controller->settings.itemList = &rows;
    ASSERT_TRUE(RunAll(rows.Snapshot()));
    const struct {
        int code;
        const wchar_t* text;
    } kWant[] = {{-1, L"转换进程错误"}, {4, L"图片无法读取"}, {-1, L"转换进程错误"}};
    // All three rows fail because they share one PDF, but only the middle one may carry the
    // specific reason.
    for (size_t i = 0; i < std::size(kWant); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows.At(i)->stage, StageFailed);
        EXPECT_EQ(rows.At(i)->GetErrorCode(), kWant[i].code);
        EXPECT_EQ(rows.At(i)->GetErrorText(), kWant[i].text);
    }
    EXPECT_TRUE(Out(m_out.path()).empty());

    // One PDF per row: the row's own image is the one at fault.
    WithScript("os.write(1, b'Failed image[1/1]\\n')\nsys.exit(7)");
    // Back to one PDF per row: the mission's list now has a single image, so [1/1] means the row
    // itself and exit code 7 becomes its error code.
    controller->settings.isoutputsinglepdf = 0;
    const ItemPtr a = Solid("a.png", "red");
    ASSERT_TRUE(RunAll({a}));
    EXPECT_EQ(a->stage, StageFailed);
    EXPECT_EQ(a->GetErrorCode(), 7);
    EXPECT_EQ(a->GetErrorText(), L"图片无法转换为PDF");
}

// Images the image page would refuse fail their rows with the image page's reasons, which the
// report groups them under; in one PDF the row at fault carries it.
TEST_F(CImage2PDFMissionTest, ARowWhoseImageCannotBePreparedCarriesTheImagePagesReason) {
    // A sound image runs ahead of the broken ones, to show that their failures stay their own.
    const ItemPtr good = Solid("good.png", "red");
    const auto rowOf = [this](const std::string& name, const std::string& bytes) {
        return std::make_shared<CImage2PDFItem>(FromUtf8(m_in.WriteFile(name, bytes).string()));
    };
    // Plasma gives busy pixels that compress badly, so half of the file still has a valid start
    // but lacks much of the picture data.
    const std::string jpeg = testing_support::FileBytes(image2pdf_testing::MakeImage(m_in.path() / "whole.jpg", {"-size", "200x200", "plasma:"}));
    const std::string png = testing_support::FileBytes(image2pdf_testing::MakeImage(m_in.path() / "whole.png", {"-size", "200x200", "plasma:"}));
    const ItemPtr cut = rowOf("cut.jpg", jpeg.substr(0, jpeg.size() / 2));
    const ItemPtr half = rowOf("half.png", png.substr(0, png.size() / 2));
    // 50000 x 50000 is 2.5 billion pixels; the blank file is built directly, without a picture of
    // that size being drawn.
    ASSERT_TRUE(testing_support::MakeBlankPng(m_in.path() / "huge.png", 50000, 50000));
    const ItemPtr huge = std::make_shared<CImage2PDFItem>(FromUtf8((m_in.path() / "huge.png").string()));
    const ItemPtr gone = Solid("gone.png", "blue");
    // The row is created while the file exists and the file goes afterwards, so the loss has to be
    // noticed by the mission.
    fs::remove(m_in.path() / "gone.png");
    const std::wstring damaged = L"图片解析异常，文件可能已损坏";
    const std::wstring tooLarge = L"图片尺寸过大，无法处理";
    const struct {
        const char* name;
        ItemPtr row;
        std::wstring reason;
    } kCases[] = {
        {"a damaged JPEG", cut, damaged},
        {"half a PNG", half, damaged},
        {"50000 x 50000", huge, tooLarge},
        {"deleted after adding", gone, L"文件不存在：文件可能被删除/重命名/被移动到其他路径"},
    };
    std::vector<ItemPtr> rows = {good};
    for (const auto& c : kCases) rows.push_back(c.row);
    ASSERT_TRUE(RunAll(rows));
    EXPECT_EQ(good->stage, StageDone);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.row->stage, StageFailed);
        // The code is -1 for all of these reasons, so only the text tells them apart.
        EXPECT_EQ(c.row->GetErrorCode(), -1);
        EXPECT_EQ(c.row->GetErrorText(), c.reason);
    }

    ConvertRowList<CImage2PDFItem> merged;
    // The files are already in the folder from the first half. The oversized one sits in the
    // middle, to check that the reason goes to the image at fault and not simply to the first or
    // last row.
    for (const char* name : {"good.png", "huge.png", "whole.png"}) ASSERT_EQ(merged.Add(FromUtf8((m_in.path() / name).string())), L"");
    controller->settings.isoutputsinglepdf = 1;
    controller->settings.itemList = &merged;
    ASSERT_TRUE(RunAll(merged.Snapshot()));
    // good.png converted on its own above, but in one PDF it fails along with the image that
    // cannot be prepared.
    const std::wstring kWant[] = {L"转换进程错误", tooLarge, L"转换进程错误"};
    for (size_t i = 0; i < std::size(kWant); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(merged.At(i)->GetErrorCode(), -1);
        EXPECT_EQ(merged.At(i)->GetErrorText(), kWant[i]);
    }
    EXPECT_EQ(TempEntries(), 0u);
}

TEST_F(CImage2PDFMissionTest, AOnePixelImageConvertsToTheSmallestPage) {
    const ItemPtr a = Row("dot.png", {"-size", "1x1", "xc:red"});
    ASSERT_TRUE(RunAll({a}));
    ASSERT_EQ(a->stage, StageDone) << ToUtf8(a->GetErrorText());
    auto doc = LoadPdf(m_out.path() / "dot.pdf");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pages(), 1);
    // At 72 dpi or finer, one pixel would give a page of at most 1 point, so a width of 3 points
    // shows that a lower limit was applied.
    EXPECT_NEAR(image2pdf_testing::PageWidth(*doc, 0), 3.0, 0.01);
}

TEST_F(CImage2PDFMissionTest, ACancelWhileQueuedOrRunningLeavesRowsIdleAndNoPdf) {
    // The stand-in waits until it is killed.
    WithScript("time.sleep(60)");
    const ItemPtr running = Solid("running.png", "red");
    const ItemPtr queued = Solid("queued.png", "blue");
    // Missions run one after the other here, so the first row is at work while the second still
    // waits. That gives one cancel for each phase.
    ASSERT_TRUE(controller->StartAll({running, queued}));
    // The list is written once every image reached 40.
    ASSERT_TRUE(testing_support::PumpUntil([&] { return running->progress >= 40.0; }, 60));
    // Handing over the row's current state makes this call a cancel. A waiting row goes idle at
    // once, which is why it is checked without pumping messages.
    controller->StartOrCancelItem(queued, queued->missionState);
    EXPECT_EQ(queued->stage, StageIdle);
    EXPECT_EQ(queued->missionState, MissionNone);
    controller->StartOrCancelItem(running, running->missionState);
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    // The row cancelled while waiting never ran, so it sends no report; the running one does, as
    // its mission has to wind down first.
    EXPECT_EQ(recorder.FinishedItems<CImage2PDFItem>(), Items{running.get()});
    EXPECT_EQ(running->result, ResultCancelled);
    EXPECT_EQ(running->stage, StageIdle);
    EXPECT_EQ(running->missionState, MissionNone);
    // Progress had reached at least 40 and must fall back to 0, so that the row can be started
    // afresh.
    EXPECT_EQ(running->progress, 0.0);
    EXPECT_TRUE(Out(m_out.path()).empty());
    EXPECT_EQ(TempEntries(), 0u);
}

TEST_F(CImage2PDFMissionTest, ACancelInOnePdfModeLeavesEveryRowIdle) {
    WithScript("time.sleep(60)");
    ConvertRowList<CImage2PDFItem> rows;
    for (const char* name : {"x.png", "y.png", "z.png"}) {
        rows.Add(FromUtf8(image2pdf_testing::MakeImage(m_in.path() / name, {"-size", "8x8", "xc:red"}).string()));
    }
    controller->settings.isoutputsinglepdf = 1;
    controller->settings.itemList = &rows;
    ASSERT_TRUE(controller->StartAll(rows.Snapshot()));
    // Waits for the last row, because images are prepared in list order: once it is at 40, so are
    // the rows before it.
    ASSERT_TRUE(testing_support::PumpUntil([&] { return rows.At(2)->progress >= 40.0; }, 60));
    controller->manager.CancelAll();
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    // One cancelled mission must take all its rows back to idle, not just the first row, which it
    // was started for.
    for (const auto& row : rows.Snapshot()) {
        EXPECT_EQ(row->stage, StageIdle);
        EXPECT_EQ(row->missionState, MissionNone);
        EXPECT_EQ(row->GetOutputPath(), L"");
    }
    EXPECT_EQ(rows.At(0)->result, ResultCancelled);
    EXPECT_TRUE(Out(m_out.path()).empty());
    EXPECT_EQ(TempEntries(), 0u);
}

TEST_F(CImage2PDFMissionTest, AFileWhereTheOutputFolderShouldBeFailsTheRowWithOutputPathError) {
    // A plain file takes the name that the output folder needs, so the folder can be neither
    // created nor used.
    m_out.WriteFile("taken", "a file");
    controller->settings.outputdir = FromUtf8((m_out.path() / "taken").string()) + L"/";
    const ItemPtr a = Solid("a.png", "red");
    ASSERT_TRUE(RunAll({a}));
    EXPECT_EQ(a->stage, StageFailed);
    // Code -3 sets trouble with the output apart from the general -1 used for conversion failures.
    EXPECT_EQ(a->GetErrorCode(), -3);
    EXPECT_EQ(a->GetErrorText(), L"输出路径错误");
    EXPECT_EQ(a->result, ResultFailed);
}

TEST_F(CImage2PDFMissionTest, ARefusedFolderStartsNothingAndAReplacedOneIsUsed) {
    const ItemPtr a = Solid("a.png", "red");
    // An empty text returned by the check means the folder was refused.
    controller->SetOutputFolderCheck([](const std::wstring&) { return std::wstring(); });
    EXPECT_FALSE(controller->StartAll({a}));
    EXPECT_EQ(a->stage, StageIdle);
    // The result is still pending, which shows that the row was never handed to a mission.
    EXPECT_EQ(a->result, ResultPending);

    const fs::path other = m_out.path() / "other";
    fs::create_directories(other);
    controller->SetOutputFolderCheck([&other](const std::wstring&) { return FromUtf8(other.string()); });
    ASSERT_TRUE(RunAll({a}));
    // The folder returned by the check replaces the one in the settings, and the controller adds
    // the trailing slash that outputdir carries.
    EXPECT_EQ(controller->settings.outputdir, FromUtf8(other.string()) + L"/");
    EXPECT_EQ(Out(other), std::vector<std::string>{"a.pdf"});
}

TEST_F(CImage2PDFMissionTest, ACancelTooLateToStopTheMissionLeavesTheRowConverted) {
    const ItemPtr a = Solid("a.png", "red");
    // Run directly on the test's thread, without the controller, so that the cancel is certain to
    // come after Run has returned.
    CImage2PDFMission mission(a, controller->settings,
                              PythonRuntimePaths{FromUtf8(PELLORA_PYTHON), FromUtf8(PELLORA_PYS_DIR)});
    EXPECT_EQ(mission.Run(), 0);
    ASSERT_EQ(a->stage, StageDone);
    mission.Cancel();
    // The test itself hands the row its outcome after the late cancel. Neither call may move the
    // row out of StageDone, since its PDF is already in place.
    a->SetMissionResult(true, false);
    EXPECT_EQ(a->stage, StageDone);
    EXPECT_EQ(a->result, ResultSucceeded);
    EXPECT_TRUE(fs::exists(ToUtf8(a->GetOutputPath())));
}

TEST_F(CImage2PDFMissionTest, UniformWidthGivesEveryMergedPageTheWidestWidthWithOneReportThenTheEnd) {
    ConvertRowList<CImage2PDFItem> rows;
    const fs::path pngAsJpg = m_in.path() / "z.jpg";
    // Made under a .png name and renamed afterwards, because the image tool picks the format from
    // the extension; creating z.jpg directly would give a real JPEG.
    image2pdf_testing::MakeImage(m_in.path() / "z.png", {"-size", "30x30", "xc:lime"});
    fs::rename(m_in.path() / "z.png", pngAsJpg);
    // Kept to prove at the end that scaling worked on a copy and left the user's file as it was.
    const std::string zBytes = testing_support::TempDir::ReadFile(pngAsJpg);
    ASSERT_EQ(rows.Add(FromUtf8(
                  image2pdf_testing::MakeImage(m_in.path() / "x.png", {"-size", "120x40", "xc:red"}).string())),
              L"");
    ASSERT_EQ(rows.Add(FromUtf8(
                  image2pdf_testing::MakeImage(m_in.path() / "y.jpg", {"-size", "60x90", "xc:blue"}).string())),
              L"");
    ASSERT_EQ(rows.Add(FromUtf8(pngAsJpg.string())), L"");
    controller->settings.isoutputsinglepdf = 1;
    // The images are 120, 60 and 30 pixels wide, so all pages take the width of the first: 60x90
    // is scaled to 120x180, 30x30 to 120x120, and 120x40 stays as it is.
    controller->settings.isuniformwidth = 1;
    controller->settings.itemList = &rows;
    ASSERT_TRUE(RunAll(rows.Snapshot()));

    // One 1045 for the mission's row, then the end of the run, and nothing else.
    ASSERT_EQ(recorder.entries.size(), 2u);
    // A row's report carries the row's address in wParam and 0 in lParam; the end of the run
    // carries 1 in lParam.
    EXPECT_EQ(recorder.entries[0].wParam, reinterpret_cast<WPARAM>(rows.At(0).get()));
    EXPECT_EQ(recorder.entries[0].lParam, 0);
    EXPECT_EQ(recorder.entries[1].lParam, 1);

    const fs::path pdf = m_out.path() / "x_合并.pdf";
    ExpectColour(pdf, {kRed, kBlue, kLime});
    auto doc = LoadPdf(pdf);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pages(), 3);
    const double width = image2pdf_testing::PageWidth(*doc, 0);
    // Each page keeps its image's proportions at the widest image's width.
    const double heightPerWidth[] = {40.0 / 120, 90.0 / 60, 1.0};
    for (int i = 0; i < 3; ++i) {
        // create_page hands over ownership of the page, so the unique_ptr has to free it.
        std::unique_ptr<poppler::page> page(doc->create_page(i));
        // Widths must match exactly, while the heights below are compared as proportions with a
        // small tolerance.
        EXPECT_DOUBLE_EQ(page->page_rect().width(), width) << "page " << i;
        EXPECT_NEAR(page->page_rect().height() / width, heightPerWidth[i], 0.02) << "page " << i;
    }
    EXPECT_EQ(testing_support::TempDir::ReadFile(pngAsJpg), zBytes);
    EXPECT_EQ(TempEntries(), 0u);
}

TEST_F(CImage2PDFMissionTest, APngNamedJpgConvertsAsItIsAndReencoded) {
    image2pdf_testing::MakeImage(m_in.path() / "p.png", {"-size", "40x30", "xc:red"});
    fs::rename(m_in.path() / "p.png", m_in.path() / "p.jpg");
    const std::string bytes = testing_support::TempDir::ReadFile(m_in.path() / "p.jpg");
    const auto row = std::make_shared<CImage2PDFItem>(FromUtf8((m_in.path() / "p.jpg").string()));
    // The order matters: the first case leaves p.pdf in the folder, so the second has to move on
    // to p(1).pdf.
    const struct {
        int compress;
        const char* want;
    } kCases[] = {{0, "p.pdf"}, {1, "p(1).pdf"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.compress);
        controller->settings.iscompressimage = c.compress;
        ASSERT_TRUE(RunAll({row}));
        EXPECT_EQ(row->result, ResultSucceeded) << ToUtf8(row->GetErrorText());
        EXPECT_EQ(ToUtf8(row->GetOutputPath()), (m_out.path() / c.want).string());
        ExpectColour(m_out.path() / c.want, {kRed});
        // Whether embedded as it is or re-encoded, the misnamed source must keep its bytes.
        EXPECT_EQ(testing_support::TempDir::ReadFile(m_in.path() / "p.jpg"), bytes);
        EXPECT_EQ(TempEntries(), 0u);
    }
}

// Each script run leaves one line in "runs", so a second start of the same row would show up as an
// extra line. The third argument is a link; its target ".a.<random>.pdf" loses the leading dot and
// the last two parts, which gives "a", noted as "a.pdf". The file "go" holds all scripts back
// until both starts have been made.
TEST_F(CImage2PDFMissionTest, StartingAgainLeavesQueuedAndRunningRowsAloneInBothModes) {
    // Each run notes its output's name, then waits for the test's word before writing its PDF.
    WithScript(
        "here = os.path.dirname(sys.argv[0])\n"
        // The hidden ".<title>.<random>.pdf" the PDF is written into, as its final name.
        "name = os.path.basename(os.readlink(sys.argv[3]))[1:].rsplit('.', 2)[0] + '.pdf'\n"
        "open(os.path.join(here, 'runs'), 'a').write(name + '\\n')\n"
        "while not os.path.exists(os.path.join(here, 'go')): time.sleep(0.05)\n"
        "open(sys.argv[3], 'wb').write(b'%PDF-1.4\\n%%EOF\\n')");
    const struct {
        int singlePdf;
        std::vector<std::string> runs;  // sorted
        size_t reports;
    } kCases[] = {{0, {"a.pdf", "b.pdf"}, 2}, {1, {"a_合并.pdf"}, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.singlePdf);
        // A folder of its own for each mode, so that the listing at the end shows this case's PDFs
        // alone.
        const fs::path folder = m_out.path() / std::to_string(c.singlePdf);
        fs::create_directories(folder);
        controller->settings.outputdir = FromUtf8(folder.string()) + L"/";
        // Left over from the previous case, "runs" would end the wait below before any script had
        // started, and "go" would let the scripts through at once. Removing a file that does not
        // exist is no error, so the first case needs no special treatment.
        fs::remove(m_scripts.path() / "runs");
        fs::remove(m_scripts.path() / "go");
        // The recorder keeps the messages of all cases, so this case counts from here.
        const size_t before = recorder.entries.size();
        ConvertRowList<CImage2PDFItem> rows;
        for (const char* name : {"a.png", "b.png"}) {
            rows.Add(FromUtf8(image2pdf_testing::MakeImage(m_in.path() / name, {"-size", "8x8", "xc:red"}).string()));
        }
        controller->settings.isoutputsinglepdf = c.singlePdf;
        controller->settings.itemList = &rows;
        ASSERT_TRUE(controller->StartAll(rows.Snapshot()));
        ASSERT_TRUE(testing_support::PumpUntil([&] { return fs::exists(m_scripts.path() / "runs"); }, 60));
        // "开始转换" again while the first row's script runs.
        ASSERT_TRUE(controller->StartAll(rows.Snapshot()));
        // The file stays in place, so a script started later, for the second row, passes without
        // waiting.
        m_scripts.WriteFile("go", "");
        ASSERT_TRUE(recorder.PumpUntilRunEnds());

        std::vector<std::string> runs;
        std::istringstream lines(testing_support::TempDir::ReadFile(m_scripts.path() / "runs"));
        for (std::string line; std::getline(lines, line);) runs.push_back(line);
        std::sort(runs.begin(), runs.end());
        EXPECT_EQ(runs, c.runs);
        // This case's 1045s: one per mission, then the end of the run.
        ASSERT_EQ(recorder.entries.size() - before, c.reports + 1);
        // Two missions give lParam 0, 0, 1 and the merged one gives 0, 1: the end mark must come
        // last and once.
        for (size_t i = before; i < recorder.entries.size(); ++i) {
            EXPECT_EQ(recorder.entries[i].lParam, i + 1 == recorder.entries.size() ? 1 : 0) << i;
        }
        EXPECT_EQ(Out(folder), c.runs);
        for (const auto& row : rows.Snapshot()) {
            EXPECT_EQ(row->stage, StageDone);
            EXPECT_EQ(row->progress, 100.0);
        }
    }
}

// The script resolves the link in its third argument and notes the target's name on the first line
// of "seen", followed by a listing of the output folder taken before it writes anything.
TEST_F(CImage2PDFMissionTest, TheScriptWritesAHiddenNameAndTheFinalNameAppearsOnlyWhenComplete) {
    WithScript(
        "out = os.readlink(sys.argv[3])\n"
        "seen = [os.path.basename(out)] + sorted(os.listdir(os.path.dirname(out)))\n"
        "open(os.path.join(os.path.dirname(sys.argv[0]), 'seen'), 'w').write('\\n'.join(seen))\n"
        "open(out, 'wb').write(b'%PDF-1.4\\n%%EOF\\n')\n");
    const ItemPtr a = Solid("a.png", "red");
    ASSERT_TRUE(RunAll({a}));
    ASSERT_EQ(a->stage, StageDone) << ToUtf8(a->GetErrorText());
    std::istringstream seen(testing_support::TempDir::ReadFile(m_scripts.path() / "seen"));
    std::string written;
    // The first line is the name of the file written; the remaining lines are the listing.
    std::getline(seen, written);
    EXPECT_EQ(written.front(), '.');
    EXPECT_EQ(fs::path(written).extension(), ".pdf");
    // While the script ran, only its output was there, hidden; it wrote into that file.
    std::vector<std::string> during;
    for (std::string name; std::getline(seen, name);) during.push_back(name);
    EXPECT_EQ(during, std::vector<std::string>{written});
    // After the run the hidden name has to be gone and the final one in its place.
    EXPECT_EQ(Out(m_out.path()), std::vector<std::string>{"a.pdf"});
    EXPECT_EQ(ToUtf8(a->GetOutputPath()), (m_out.path() / "a.pdf").string());
}

TEST_F(CImage2PDFMissionTest, AWriteThatFindsNoRoomEndsTheRowsNamingAFullDiskAndLeavesNothing) {
    // The interpreter may write no more than 512 bytes; python ignores SIGXFSZ, so the write fails.
    const fs::path limited = m_scripts.WriteFile("python", "#!/bin/sh\nulimit -f 1\nexec " PELLORA_PYTHON " \"$@\"\n");
    // The wrapper is started in place of the interpreter, so it needs the execute bit. It passes
    // all arguments on to the real one.
    fs::permissions(limited, fs::perms::owner_all);
    controller->SetPythonRuntime(PythonRuntimePaths{FromUtf8(limited.string()), FromUtf8(PELLORA_PYS_DIR)});
    ConvertRowList<CImage2PDFItem> rows;
    for (const char* name : {"a.png", "b.png"}) {
        // Busy pixels keep the PDF well above 512 bytes; a flat colour might compress far enough
        // to fit. The limit applies to the script alone, so the image itself is written in full.
        const fs::path image = image2pdf_testing::MakeImage(m_in.path() / name, {"-size", "300x300", "plasma:"});
        ASSERT_EQ(rows.Add(FromUtf8(image.string())), L"");
    }
    controller->settings.itemList = &rows;
    // Both modes use the same rows, so the second pass also shows that failed rows can be run
    // again.
    for (int singlePdf : {0, 1}) {
        SCOPED_TRACE(singlePdf);
        controller->settings.isoutputsinglepdf = singlePdf;
        ASSERT_TRUE(RunAll(rows.Snapshot()));
        for (const auto& row : rows.Snapshot()) {
            EXPECT_EQ(row->stage, StageFailed);
            // The code is the same as for an unusable output folder; the text is what names the
            // full disk.
            EXPECT_EQ(row->GetErrorCode(), -3);
            EXPECT_EQ(row->GetErrorText(), L"硬件(磁盘)存储空间不足");
            EXPECT_EQ(row->GetOutputPath(), L"");
        }
        EXPECT_EQ(Out(m_out.path()), std::vector<std::string>{});
        EXPECT_EQ(TempEntries(), 0u);
    }
}

// A uniform width of 12000 px scales a small photo to more than a hundred million pixels; a
// cancel must stop that operation, not wait for it behind the busy mask.
TEST_F(CImage2PDFMissionTest, ACancelStopsTheUniformWidthScalingAtOnce) {
    ConvertRowList<CImage2PDFItem> rows;
    // At the first image's width of 12000, the 400x300 photo becomes 12000x9000, or 108 million
    // pixels.
    for (const auto& [name, make] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"wide.png", {"-size", "12000x8", "xc:red"}}, {"photo.jpg", {"-size", "400x300", "plasma:"}}}) {
        ASSERT_EQ(rows.Add(FromUtf8(image2pdf_testing::MakeImage(m_in.path() / name, make).string())), L"");
    }
    controller->settings.isoutputsinglepdf = 1;
    controller->settings.isuniformwidth = 1;
    controller->settings.itemList = &rows;
    // Used without the controller, so that the test decides on which thread Run blocks and when
    // Cancel arrives.
    CImage2PDFMission mission(rows.At(0), controller->settings,
                              PythonRuntimePaths{FromUtf8(PELLORA_PYTHON), FromUtf8(PELLORA_PYS_DIR)});
    std::thread run([&] { mission.Run(); });
    // The wide image is copied: the photo's scaling starts now.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The first row stands at 30 once its image is prepared, and the scaling of the second begins
    // right after. The deadline keeps a stuck mission from hanging this loop.
    while (rows.At(0)->progress < 30 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Deliberately not an ASSERT: returning here would destroy a thread that has not been joined,
    // which ends the whole process.
    EXPECT_EQ(rows.At(0)->progress, 30.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // well into the scaling
    const auto cancelAt = std::chrono::steady_clock::now();
    mission.Cancel();
    run.join();
    // Alone it ends within a few hundred milliseconds; the bound only leaves room for a loaded
    // machine; the scaling itself runs for minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelAt, std::chrono::seconds(10));
    // Both rows go idle, including the wide image's row, whose part was already finished when the
    // cancel came.
    for (const auto& row : rows.Snapshot()) EXPECT_EQ(row->stage, StageIdle);
    EXPECT_EQ(Out(m_out.path()), std::vector<std::string>{});
    EXPECT_EQ(TempEntries(), 0u);
}

}  // namespace
