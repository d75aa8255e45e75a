#include "VideoRowLook.h"

#include <gtest/gtest.h>

#include "ConvertItem.h"
#include "KitTestApp.h"
#include "ListText.h"

namespace {

class VideoRowLookTest : public ::testing::Test {
protected:
    testing_support::KitTestApp m_kit;
};

// A queued or running row shows its progress whatever its result; otherwise the result decides:
// pending, done with its progress, or failed with the reason in the tooltip.
TEST_F(VideoRowLookTest, ResultAndStatePickTheRowsLook) {
    const struct {
        int result;
        int state;
        int stage;
        const wchar_t* text;
        const wchar_t* startSkin;
        bool open;
        bool remove;
    } kCases[] = {
        {0, 0, StageIdle, L"待处理", L"list_btn_start", false, true},
        {0, 1, StageWorking, L"40 %", L"list_btn_cancel", false, false},
        {1, 1, StageWorking, L"40 %", L"list_btn_cancel", false, false},
        {2, 1, StageWorking, L"40 %", L"list_btn_cancel", false, false},
        {2, 17, StageWorking, L"40 %", L"list_btn_cancel", false, false},  // bit 16 is not part of the state
        {1, 2, StageDone, L"40 %", L"list_btn_rerun", true, true},
        {2, 2, StageFailed, L"失败", L"list_btn_rerun", false, true},
        {0, 2, StageIdle, L"待处理", L"list_btn_rerun", false, true},
        {1, 0, StageDone, L"40 %", L"list_btn_start", true, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "result " << c.result << " state " << c.state);
        EXPECT_EQ(VideoRowStage(c.result, c.state), c.stage);
        const ConvertRowLook look = VideoRowLookFor(c.result, c.state, 40, -3, L"输出路径错误");
        EXPECT_TRUE(look.known);
        EXPECT_EQ(look.statusText, c.text);
        EXPECT_EQ(look.startSkin, c.startSkin);
        EXPECT_EQ(look.openEnabled, c.open);
        EXPECT_EQ(look.removeEnabled, c.remove);
        EXPECT_EQ(look.statusTip.empty(), c.stage != StageFailed);
    }
    // A result the row never takes changes nothing of what the row showed.
    EXPECT_EQ(VideoRowStage(3, 0), -1);
    EXPECT_FALSE(VideoRowLookFor(3, 2, 0, 0, L"").known);
}

// The timer counts the rows that are not idle; those with a result are done, a failure counting
// as complete: one done, one failed at 10 %, one running at 40 % give 80 % and 2/3.
TEST_F(VideoRowLookTest, TotalProgressCountsFinishedRowsAndFailuresAsComplete) {
    const BatchProgress total = ComputeBatchProgress(std::vector<RowProgress>{
        VideoRowProgress(1, 2, 100), VideoRowProgress(2, 2, 10), VideoRowProgress(0, 1, 40), VideoRowProgress(0, 0, 0)});
    EXPECT_EQ(total.active, 3);
    EXPECT_EQ(total.finished, 2);
    EXPECT_EQ(total.percent, 80);
    EXPECT_EQ(BatchProgressText(total), L"80% 2/3");
    const BatchProgress idle = ComputeBatchProgress(std::vector<RowProgress>{VideoRowProgress(0, 0, 0)});
    EXPECT_EQ(BatchProgressText(idle), L"无转换任务");
}

// 1920 x 1080 is 2,073,600 bit/s; a source below it gets 70 % of its own rate in whole kbit/s.
TEST_F(VideoRowLookTest, TheSuggestedRateIsThePixelCountOrSeventyPercentOfASlowerSource) {
    const struct {
        int64_t kbps;
        int64_t want;
    } kCases[] = {{1500, 1050000}, {5000, 2073600}, {2500, 2073600}, {1, 0}, {2073, 1451000}, {0, 0}};
    for (const auto& c : kCases) EXPECT_EQ(SuggestedVideoBitRate(1920, 1080, c.kbps), c.want) << c.kbps;
}

}  // namespace
