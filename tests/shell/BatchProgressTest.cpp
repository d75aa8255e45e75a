/*
 * Checks how the rows of a conversion list are combined into one batch total and how that total is
 * written as status text. Most cases are tables of rows with the figures wanted, run through one
 * shared helper; another test passes list items to confirm that their stage and progress are read
 * the same way. The percentage is a mean over the counted rows, and which rows count depends on
 * whether something is still working.
 */
#include "BatchProgress.h"

#include <gtest/gtest.h>

#include "KitTestApp.h"

namespace {

struct TotalCase {
    const char* name;
    std::vector<RowProgress> rows;
    int active;
    int finished;
    int percent;
    // Defaults to zero so that cases without waiting rows can leave it out.
    int waiting = 0;
};

void ExpectTotals(const std::vector<TotalCase>& cases) {
    for (const TotalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const BatchProgress total = ComputeBatchProgress(c.rows);
        EXPECT_EQ(total.active, c.active);
        EXPECT_EQ(total.finished, c.finished);
        EXPECT_EQ(total.percent, c.percent);
        EXPECT_EQ(total.waiting, c.waiting);
    }
}

// A failed row at 12 beside a working one at 50 gives (100 + 50) / 2 = 75, and one done row of
// three gives 100 / 3, cut to 33. With idle rows only, nothing is counted and the percentage is 0.
TEST(BatchProgressTest, IdleRowsStayOutFailedRowsCountAsCompleteAndTheMeanIsTruncated) {
    ExpectTotals({
        {"empty list", {}, 0, 0, 0},
        {"idle rows only", {{StageIdle, 0}, {StageIdle, 40}}, 0, 0, 0},
        {"three queued rows", {{StageWorking, 0}, {StageWorking, 0}, {StageWorking, 0}}, 3, 0, 0},
        {"one working row, progress truncated", {{StageWorking, 42.9}}, 1, 0, 42},
        {"a failure counts as 100", {{StageFailed, 12}, {StageWorking, 50}}, 2, 1, 75},
        {"a cancelled row left the total", {{StageIdle, 0}, {StageDone, 100}, {StageWorking, 20}}, 2, 1, 60},
        {"all finished", {{StageDone, 100}, {StageFailed, 0}, {StageDone, 100}}, 3, 3, 100},
        {"the mean is truncated, not rounded", {{StageDone, 100}, {StageWorking, 0}, {StageWorking, 0}}, 3, 1, 33},
        {"unknown stages count as working", {{7, 10}}, 1, 0, 10},
        // Engines count a page as it starts: only a finished batch reads 100.
        {"a working row at 100 keeps the total below it", {{StageWorking, 100}}, 1, 0, 99},
        {"finished rows beside a working one at 100", {{StageDone, 100}, {StageWorking, 100}}, 2, 1, 99},
    });
}

// Once nothing works the total is the whole list's: rows added after a run, or cancelled in it,
// wait beside the finished ones instead of leaving them at 100 %.
TEST(BatchProgressTest, WithNothingWorkingTheWaitingRowsCountBesideTheFinishedOnes) {
    // Two done and two idle rows give 200 / 4 = 50, and two done of three give 66. Without a
    // finished row the idle ones are not counted, not even as waiting.
    ExpectTotals({
        {"rows added after a run", {{StageDone, 100}, {StageDone, 100}, {StageIdle, 0}, {StageIdle, 0}}, 4, 2, 50, 2},
        {"a failed run and a new row", {{StageFailed, 0}, {StageIdle, 0}}, 2, 1, 50, 1},
        {"a row cancelled in a run that ended", {{StageDone, 100}, {StageIdle, 0}, {StageDone, 100}}, 3, 2, 66, 1},
        {"nothing finished yet", {{StageIdle, 0}, {StageIdle, 0}}, 0, 0, 0, 0},
    });
}

TEST(BatchProgressTest, ReadsTheItemsOfAList) {
    auto a = std::make_shared<ConvertItem>(L"/no/such/a.pdf");
    auto b = std::make_shared<ConvertItem>(L"/no/such/b.pdf");
    a->stage = StageWorking;
    a->progress = 30.0;
    b->stage = StageFailed;
    const BatchProgress total = ComputeBatchProgress(std::vector<std::shared_ptr<ConvertItem>>{a, b});
    EXPECT_EQ(total.active, 2);
    EXPECT_EQ(total.finished, 1);
    // The failed item counts as 100 whatever its progress, so the mean is (30 + 100) / 2 = 65.
    EXPECT_EQ(total.percent, 65);
}

TEST(BatchProgressTest, StatusTextGivesPercentFinishedAndActiveOrNoTask) {
    testing_support::KitTestApp kit;
    // The initialiser order is active, finished, percent, while the text puts the percentage first
    // and then finished over active.
    EXPECT_EQ(BatchProgressText({3, 1, 40}), L"40% 1/3");
    EXPECT_EQ(BatchProgressText({0, 0, 0}), L"无转换任务");
}

}  // namespace
