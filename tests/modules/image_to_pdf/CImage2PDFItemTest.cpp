/*
 * Checks what a conversion row knows about its image before a mission runs, and how long the row
 * stays usable. A row is built from a path and a size probe; the tests pass fixed answers as
 * probes, so no picture is decoded and the files need only a name and a length. Further tests hold
 * 200 rows at once to see that no source stays open, and release a row while a second shared
 * pointer still uses it.
 */
#include "CImage2PDFItem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ListText.h"
#include "TempDir.h"
#include "TextConvert.h"

namespace {

namespace fs = std::filesystem;

// Answers every probe with a fixed size; a size of 0 stands for an unreadable image.
CImage2PDFItem::SizeProbe FixedProbe(int32_t width, int32_t height) {
    // Width alone decides the return value, so (640, -1) reports success with a negative side and
    // the row itself has to turn the size into 0 x 0.
    return [width, height](const std::wstring&, int32_t& w, int32_t& h) {
        w = width;
        h = height;
        return width > 0;
    };
}

// Counts the entries of /proc/self/fd, so it needs Linux. The iterator's own descriptor is counted
// too, but equally in each call, so two counts can be compared.
size_t OpenDescriptors() {
    return static_cast<size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

TEST(CImage2PDFItemTest, NamesSizesAndStateComeFromThePathTheFileAndTheProbe) {
    testing_support::TempDir dir;
    dir.WriteFile("照片 1.JPG", std::string(1536, 'x'));
    dir.WriteFile("empty.png", "");
    const std::wstring folder = dir.Wide(true);
    // A path without a separator still yields title "scan" and ext "TIFF" but an empty fileName.
    // Extensions keep their case.
    const struct {
        const char* name;
        std::wstring path;
        CImage2PDFItem::SizeProbe probe;
        std::wstring title, fileName, ext;
        int64_t fileSize;
        int32_t width, height;
    } kCases[] = {
        {"a measured image", folder + L"照片 1.JPG", FixedProbe(640, 480), L"照片 1", L"照片 1.JPG", L"JPG", 1536, 640,
         480},
        {"an image the probe cannot read", folder + L"照片 1.JPG", FixedProbe(0, 0), L"照片 1", L"照片 1.JPG", L"JPG",
         1536, 0, 0},
        {"a probe that gives a negative side", folder + L"照片 1.JPG", FixedProbe(640, -1), L"照片 1", L"照片 1.JPG",
         L"JPG", 1536, 0, 0},
        {"an empty file", folder + L"empty.png", FixedProbe(0, 0), L"empty", L"empty.png", L"png", 0, 0, 0},
        {"no separator in the path", L"scan.TIFF", FixedProbe(10, 20), L"scan", L"", L"TIFF", 0, 10, 20},
        {"no probe", folder + L"empty.png", nullptr, L"empty", L"empty.png", L"png", 0, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto item = std::make_shared<CImage2PDFItem>(c.path, c.probe);
        EXPECT_EQ(item->path, c.path);
        EXPECT_EQ(item->title, c.title);
        EXPECT_EQ(item->fileName, c.fileName);
        EXPECT_EQ(item->ext, c.ext);
        EXPECT_EQ(item->fileSize, c.fileSize);
        EXPECT_EQ(item->sizeText, FormatFileSize(static_cast<uint64_t>(c.fileSize)).c_str());
        EXPECT_EQ(item->width, c.width);
        EXPECT_EQ(item->height, c.height);
        EXPECT_EQ(item->stage.load(), StageIdle);
        EXPECT_EQ(item->missionState.load(), MissionNone);
        EXPECT_EQ(item->progress.load(), 0.0);
        EXPECT_EQ(item->GetErrorCode(), 0);
        EXPECT_TRUE(item->GetErrorText().empty());
        EXPECT_TRUE(item->GetOutputPath().empty());
        // The three flags are read under the row's mutex, unlike the atomics above, which are read
        // with load().
        std::lock_guard<std::mutex> lock(item->mutex);
        EXPECT_TRUE(item->alive);
        EXPECT_TRUE(item->inList);
        EXPECT_TRUE(item->freeAllowed);
    }
    // An empty file's size reads as zero bytes.
    const CImage2PDFItem empty(folder + L"empty.png", nullptr);
    EXPECT_EQ(empty.sizeText.front(), L'0');
    EXPECT_EQ(empty.sizeText.back(), L'B');
}

TEST(CImage2PDFItemTest, ALongListHoldsNoSourceOpen) {
    testing_support::TempDir dir;
    const fs::path image = dir.WriteFile("a.png", "x");
    const size_t before = OpenDescriptors();
    std::vector<std::shared_ptr<CImage2PDFItem>> rows;
    for (int i = 0; i < 200; ++i) {
        rows.push_back(std::make_shared<CImage2PDFItem>(FromUtf8(image.string()), FixedProbe(1, 1)));
    }
    EXPECT_EQ(OpenDescriptors(), before);
    // Nothing keeps the source from being replaced or removed either.
    fs::remove(image);
    EXPECT_FALSE(fs::exists(image));
}

TEST(CImage2PDFItemTest, AReleasedRowStaysValidForItsOtherHolders) {
    auto row = std::make_shared<CImage2PDFItem>(L"/nowhere/a.png", FixedProbe(1, 1));
    // This second shared pointer plays the mission that still holds the row when the list lets go
    // of it.
    const std::shared_ptr<CImage2PDFItem> mission = row;
    row->Release();
    row.reset();
    EXPECT_FALSE(mission->IsInList());
    mission->SetError(-1, L"用户退出");
    mission->SetOutputPath(L"/out/a.pdf");
    EXPECT_EQ(mission->GetErrorCode(), -1);
    EXPECT_EQ(mission->GetErrorText(), L"用户退出");
    EXPECT_EQ(mission->GetOutputPath(), L"/out/a.pdf");
    // Once released, the row must not be converted any more, although its texts can still be
    // written and read.
    EXPECT_EQ(mission->ReadinessForWorker(), MissionReadiness::Drop);
}

}  // namespace
