/*
 * Builds rows from real, missing and special files, then checks what construction derives from a
 * path, what a worker is told when it asks about a row, and how queueing, resetting and finishing
 * change its state. Items live in shared pointers: Release takes a row off its list, while the
 * last pointer to go decides when it is destroyed. Tests that need something on disk make it in
 * their own TempDir.
 */
#include "ConvertItem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FifoSource.h"
#include "ScopedDescriptorLimit.h"
#include "TempDir.h"
#include "Utf.h"

using testing_support::TempDir;

namespace {

std::wstring Wide(const std::filesystem::path& path) { return win32::PathFromNative(path.string()); }

}  // namespace

TEST(ConvertItemTest, ConstructionFillsTheFileFacts) {
    TempDir dir;
    // Two dots and 2048 bytes are chosen on purpose: only the last dot splits title from
    // extension, and 2048 / 1024 gives the 2.0 KB below.
    const std::wstring path = Wide(dir.WriteFile("中文 report.v2.PDF", std::string(2048, 'x')));
    const auto item = std::make_shared<ConvertItem>(path);
    EXPECT_EQ(item->title, L"中文 report.v2");
    EXPECT_EQ(item->fileName, L"中文 report.v2.PDF");
    EXPECT_EQ(item->extension, L"PDF");  // as written
    EXPECT_EQ(item->sourcePath, path);
    EXPECT_EQ(item->sourceSize, 2048);
    EXPECT_EQ(item->sizeText, L"2.0 KB");
    EXPECT_TRUE(item->sourceStream.is_open());
    EXPECT_TRUE(item->outputPath.empty());
    EXPECT_EQ(item->stage, StageIdle);
    EXPECT_EQ(item->missionState, MissionNone);
    EXPECT_EQ(item->result, ResultPending);
    EXPECT_EQ(item->progress, 0.0);
    EXPECT_EQ(item->errorCode, 0);
    EXPECT_TRUE(item->errorText.empty());
    // A fresh row must be ready to take: a false ready or freeAllowed makes a worker wait, and a
    // row off its list is dropped.
    EXPECT_TRUE(item->ready && item->inList && item->freeAllowed);
}

TEST(ConvertItemTest, MissingFilesAndBarePathsStillMakeAnItem) {
    TempDir dir;
    // A source that cannot be opened is no construction error: the size falls back to 0 and the
    // names still come from the path.
    const auto missing = std::make_shared<ConvertItem>(Wide(dir.path() / "gone.pdf"));
    EXPECT_EQ(missing->sourceSize, 0);
    EXPECT_EQ(missing->sizeText, L"0.0 B");
    EXPECT_FALSE(missing->sourceStream.is_open());
    EXPECT_EQ(missing->fileName, L"gone.pdf");

    const auto bare = std::make_shared<ConvertItem>(L"bare.pdf");
    EXPECT_EQ(bare->fileName, L"");  // no separator
    EXPECT_EQ(bare->title, L"bare");
    EXPECT_EQ(bare->extension, L"pdf");
}

TEST(ConvertItemTest, AFifoIsNeitherOpenedNorWaitedFor) {
    TempDir dir;
    const testing_support::FifoSource fifo(dir.path() / "x.pdf");
    ASSERT_TRUE(fifo.made());
    std::shared_ptr<ConvertItem> item;
    // Opening a FIFO for reading normally blocks until a writer appears, so construction runs
    // inside the helper, which reports whether it returned. The pointer is declared outside the
    // lambda so the checks below can use it.
    EXPECT_TRUE(fifo.FinishesWithoutBlocking([&] { item = std::make_shared<ConvertItem>(Wide(fifo.path())); }));
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->sourceStream.is_open());
    EXPECT_EQ(item->sourceSize, 0);
    EXPECT_EQ(item->fileName, L"x.pdf");
}

// A list far longer than the descriptors left still has every row, each knowing its source opens,
// and the descriptors are still there for the work that follows.
TEST(ConvertItemTest, RowsHoldNoDescriptor) {
    TempDir dir;
    std::vector<std::wstring> paths;
    for (int i = 0; i < 100; ++i) paths.push_back(Wide(dir.WriteFile("p" + std::to_string(i) + ".pdf", "%PDF-1.4\n")));
    std::vector<std::shared_ptr<ConvertItem>> rows;
    bool stillOpens = false;
    {
        // The files are written before the limit drops. With 100 rows against a limit of 16,
        // keeping even one descriptor per row would run out long before the loop ends.
        const testing_support::ScopedDescriptorLimit limit(16);
        ASSERT_TRUE(limit.lowered());
        for (const std::wstring& path : paths) rows.push_back(std::make_shared<ConvertItem>(path));
        // Probes for a free descriptor while the limit still holds and all rows are alive; the
        // answer is kept in a bool so it can be checked after this scope.
        const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        stillOpens = fd >= 0;
        if (fd >= 0) ::close(fd);
    }
    EXPECT_TRUE(stillOpens);
    for (const auto& row : rows) EXPECT_TRUE(row->sourceStream.is_open()) << row->fileName;
}

TEST(ConvertItemTest, ReleaseLeavesTheListButNotTheHolders) {
    auto item = std::make_shared<ConvertItem>(L"/none/a.pdf");
    const std::weak_ptr<ConvertItem> watch = item;
    const std::shared_ptr<ConvertItem> worker = item;  // a mission still holds it
    EXPECT_EQ(item->ReadinessForWorker(), MissionReadiness::Take);
    // Release gives up no reference. After item.reset() the worker's pointer is the last owner, so
    // the row stays alive and its answer changes from Take to Drop.
    item->Release();
    item.reset();
    EXPECT_FALSE(watch.expired());
    EXPECT_FALSE(worker->IsInList());
    EXPECT_EQ(worker->ReadinessForWorker(), MissionReadiness::Drop);
}

TEST(ConvertItemTest, ManagerHooks) {
    const auto item = std::make_shared<ConvertItem>(L"/none/a.pdf");
    // A leftover error would spoil the next run, because SetMissionResult counts non-empty text as
    // a failure even when runFailed is false. MarkQueued therefore has to clear both fields.
    item->errorCode = 5;
    item->errorText = L"old";
    item->MarkQueued();
    EXPECT_EQ(item->errorCode, 0);
    EXPECT_TRUE(item->errorText.empty());
    EXPECT_EQ(item->stage, StageWorking);
    EXPECT_EQ(item->missionState, MissionActive);

    item->ready = false;
    EXPECT_EQ(item->ReadinessForWorker(), MissionReadiness::Wait);
    // Restored before freeAllowed is cleared, so that each flag is shown to cause Wait alone.
    item->ready = true;
    item->freeAllowed = false;
    EXPECT_EQ(item->ReadinessForWorker(), MissionReadiness::Wait);
    item->freeAllowed = true;

    item->progress = 40.0;
    item->ResetQueued();
    EXPECT_EQ(item->stage, StageIdle);
    EXPECT_EQ(item->missionState, MissionNone);
    EXPECT_EQ(item->progress, 0.0);

    // Cancelled wins over everything, then runFailed or a non-empty text means failed, and only a
    // run with neither succeeds. A cancelled row keeps the text it had.
    const struct {
        bool cancelled;
        bool runFailed;
        const wchar_t* errorText;
        ItemResult want;
        const wchar_t* textAfter;
    } kCases[] = {
        {false, false, L"", ResultSucceeded, L""},
        {false, false, L"业务失败", ResultFailed, L"业务失败"},
        {false, true, L"业务失败", ResultFailed, L"业务失败"},
        {false, true, L"", ResultFailed, L"处理失败"},  // failed without a reason
        {true, false, L"", ResultCancelled, L""},
        {true, true, L"", ResultCancelled, L""},
        {true, false, L"业务失败", ResultCancelled, L"业务失败"},
    };
    for (const auto& c : kCases) {
        // One item serves all cases, so text and code are set afresh or the previous case would
        // leak in.
        item->errorText = c.errorText;
        item->errorCode = 0;
        item->SetMissionResult(c.cancelled, c.runFailed);
        EXPECT_EQ(item->result, c.want);
        EXPECT_EQ(item->errorText, c.textAfter);
        // The code becomes -1 only where the fallback text was filled in; a reason the run
        // supplied leaves it at 0.
        EXPECT_EQ(item->errorCode, c.textAfter == std::wstring(L"处理失败") ? -1 : 0);
    }
}
