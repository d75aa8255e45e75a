#include "BatchProgress.h"

#include <gtest/gtest.h>

#include "KitTestApp.h"

namespace {

TEST(BatchProgressTest, IdleRowsStayOutFailedRowsCountAsCompleteAndTheMeanIsTruncated) {
    const struct {
        const char* name;
        std::vector<RowProgress> rows;
        int active;
        int finished;
        int percent;
    } kCases[] = {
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
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const BatchProgress total = ComputeBatchProgress(c.rows);
        EXPECT_EQ(total.active, c.active);
        EXPECT_EQ(total.finished, c.finished);
        EXPECT_EQ(total.percent, c.percent);
    }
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
    EXPECT_EQ(total.percent, 65);
}

TEST(BatchProgressTest, StatusTextGivesPercentFinishedAndActiveOrNoTask) {
    testing_support::KitTestApp kit;
    EXPECT_EQ(BatchProgressText({3, 1, 40}), L"40% 1/3");
    EXPECT_EQ(BatchProgressText({0, 0, 0}), L"无转换任务");
}

}  // namespace
