/*
 * Checks how an image's size and dimensions get from the engine into a list item. Size formatting
 * is tried alone, then the task runs on fake converters whose script sets the picture's size or
 * makes a step fail, and finally the real engine reads real files. Return codes differ by layer:
 * Run gives 2 for each failure tried here, while AnalyzeFile tells an unreadable file, an empty
 * path and a too large image apart.
 */
#include "CImgAnalyzeTask.h"

#include <gtest/gtest.h>

#include "CImgTaskManager.h"
#include "ImageFixtures.h"
#include "ImgTestSupport.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {

TEST(CImgAnalyzeTaskTest, SizeTextsTruncateTheLastRemainderToTwoDecimals) {
    // Decimals are cut, not rounded: 1126 bytes leave 102 over one KB, and 102 * 100 / 1024 gives
    // 9, hence 1.09KB, while 103 over gives 10. Cutting also keeps 1048575 bytes at 1023.99KB
    // instead of 1024.00KB.
    const struct {
        uint64_t bytes;
        const wchar_t* want;
    } kCases[] = {
        {0, L"0.00B"},           {1023, L"1023.00B"},       {1024, L"1.00KB"},
        {1536, L"1.50KB"},       {1048575, L"1023.99KB"},   {1572864, L"1.50MB"},
        {4294967295u, L"3.99GB"}, {1024 + 102, L"1.09KB"},  {1024 + 103, L"1.10KB"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(CImgAnalyzeTask::MakeSizeText(c.bytes).str(), c.want);
    }
}

TEST(CImgAnalyzeTaskTest, FactsComeFromThePingAndAFailureLeavesTheItemAlone) {
    image_testing::ScopedFakeConverters fakes;
    fakes.script->width = 1920;
    fakes.script->height = 1080;
    CImgTaskResult result;
    result.inputPath = L"/in/photo.jpg";
    EXPECT_EQ(CImgAnalyzeTask().Run(&result), 0);
    EXPECT_EQ(result.state, CImgTaskResult::kAnalyzed);
    EXPECT_EQ(result.dimensionText.str(), L"1920*1080");
    EXPECT_EQ(result.sizeText.str(), L"1.50KB");
    EXPECT_EQ(fakes.Calls().back(), "Ping");

    fakes.script->failStep = "Ping";
    CImgTaskResult failed;
    failed.inputPath = L"/in/photo.jpg";
    EXPECT_EQ(CImgAnalyzeTask().Run(&failed), 2);
    EXPECT_EQ(failed.state, CImgTaskResult::kAnalyzeFailed);
    EXPECT_TRUE(failed.dimensionText.IsEmpty());

    // An empty path also returns 2 but leaves the state as constructed, so the return code alone
    // does not show whether the engine was asked.
    CImgTaskResult empty;
    EXPECT_EQ(CImgAnalyzeTask().Run(&empty), 2);
    EXPECT_EQ(empty.state, CImgTaskResult::kConvertFailed);  // untouched
}

// The real engine on real files, through the task manager as the loader calls it.
TEST(CImgAnalyzeTaskTest, AnalyzeFileFillsTheItemFromTheRealImage) {
    testing_support::ScopedDataHome home;
    testing_support::TempDir dir;
    // The extra dot checks that the extension is taken after the last one.
    const auto png = dir.path() / "photo.v2.png";
    ASSERT_TRUE(testing_support::MakeImage({"-size", "1920x1080", "xc:navy"}, png));
    // Named like an image but holding plain text, so the content has to decide.
    const auto text = dir.WriteFile("notes.png", "words");
    CImgTaskManager manager(2);
    CiImageItem item;
    ASSERT_EQ(manager.AnalyzeFile(SStringW(png.wstring()), nullptr, item), 0);
    EXPECT_EQ(item.path.str(), png.wstring());
    EXPECT_EQ(item.fileName.str(), L"photo.v2.png");
    EXPECT_EQ(item.extension.str(), L"png");
    EXPECT_EQ(item.dimensionText.str(), L"1920*1080");
    EXPECT_EQ(item.width, 1920);
    EXPECT_EQ(item.sizeText.str(), CImgAnalyzeTask::MakeSizeText(std::filesystem::file_size(png)).str());

    // The copy lets the two failing calls reuse a filled item and show that they overwrite nothing
    // in it.
    CiImageItem kept = item;
    EXPECT_EQ(manager.AnalyzeFile(SStringW(text.wstring()), nullptr, item), 1);
    EXPECT_EQ(manager.AnalyzeFile(L"", nullptr, item), 3);
    EXPECT_EQ(item.path.str(), kept.path.str());
    EXPECT_EQ(item.dimensionText.str(), L"1920*1080");
}

// The engine takes at most 50000 px a side: an image beyond that is refused as too large, which
// the user can act on, not as one that could not be read.
TEST(CImgAnalyzeTaskTest, AnImageBeyondFiftyThousandPixelsASideIsTooLarge) {
    testing_support::ScopedDataHome home;
    testing_support::TempDir dir;
    const struct {
        // The limit holds for each side, not for the area: 60000 by 2 is refused despite its few
        // pixels, and 50000 itself still passes.
        const char* name;
        int width, height;
        int want;
    } kCases[] = {
        {"square.png", 60000, 60000, CImgTaskManager::kAnalyzeTooLarge},
        {"wide.png", 60000, 2, CImgTaskManager::kAnalyzeTooLarge},
        {"tall.png", 2, 50001, CImgTaskManager::kAnalyzeTooLarge},
        {"edge.png", 50000, 2, 0},
    };
    CImgTaskManager manager(2);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto png = dir.path() / c.name;
        ASSERT_TRUE(testing_support::MakeBlankPng(png, c.width, c.height));
        CiImageItem item;
        EXPECT_EQ(manager.AnalyzeFile(SStringW(png.wstring()), nullptr, item), c.want);
    }
    // Run returns its general 2 here as well; the reason travels in failure.kind.
    CImgTaskResult result;
    result.inputPath = SStringW((dir.path() / "wide.png").wstring());
    EXPECT_EQ(CImgAnalyzeTask().Run(&result), 2);
    EXPECT_EQ(result.failure.kind, ImgFailureKind::kTooLarge);
}

}  // namespace
