/*
 * Checks how a row's stage, mission state, progress and error turn into what it shows: text,
 * colour class, icon, bar, buttons, cursor and offsets. Each case is one RowLookFor call whose
 * returned value is compared field by field, so no window is needed. The mission state is tested
 * through the start button's skin, and the error through the tooltip.
 */
#include "ConvertRowLook.h"

#include <gtest/gtest.h>

#include <string>

#include "ConvertItem.h"
#include "KitTestApp.h"

namespace {

// No test uses m_kit by name. gtest builds a new fixture for each test, so the kit application
// exists before the body calls RowLookFor and goes after it.
class ConvertRowLookTest : public ::testing::Test {
protected:
    testing_support::KitTestApp m_kit;
};

TEST_F(ConvertRowLookTest, EveryStageHasItsTextColourIconBarAndButtons) {
    const struct {
        int stage;
        double progress;
        const wchar_t* text;
        const wchar_t* textClass;
        bool icon;
        const wchar_t* iconSkin;
        bool bar;
        const wchar_t* barSkin;
        bool open;
        bool remove;
        const wchar_t* cursor;
        const wchar_t* stateTop;
        const wchar_t* progressTop;
        const wchar_t* textLeft;
    } kCases[] = {
        {StageIdle, 0.0, L"待处理", L"ft-wryh-13--ct-1779E2", false, L"", false, L"", false, true, L"arrow", L"14", L"0", L"0"},
        // A working row shows the integer part: 99.7 reads 99.
        {StageWorking, 99.7, L"99 %", L"ft-wryh-13--ct-333333", false, L"", true, L"list_progress_bar_pos1", false, false,
         L"arrow", L"10", L"4", L"0"},
        {StageDone, 100.0, L"100 %", L"ft-wryh-13--ct-08AF62", true, L"list_icon_success", true,
         L"list_progress_bar_pos1", true, true, L"arrow", L"10", L"4", L"4"},
        {StageFailed, 37.0, L"失败", L"ft-wryh-13--ct-F73838", true, L"list_icon_fail", true, L"list_progress_bar_pos2",
         false, true, L"hand", L"10", L"4", L"4"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.stage);
        // The same error is passed for all four stages, so the table also shows that it does not
        // leak into the status text of a row that has not failed.
        const ConvertRowLook look = RowLookFor(c.stage, MissionNone, c.progress, -3, L"输出路径错误");
        EXPECT_TRUE(look.known);
        EXPECT_EQ(look.statusText, c.text);
        EXPECT_EQ(look.textClass, c.textClass);
        EXPECT_EQ(look.showIcon, c.icon);
        // A skin is compared only when its part is shown; the empty skins in the table are
        // fillers, not expected values.
        if (c.icon) {
            EXPECT_EQ(look.iconSkin, c.iconSkin);
        }
        EXPECT_EQ(look.showProgress, c.bar);
        if (c.bar) {
            EXPECT_EQ(look.barSkin, c.barSkin);
        }
        EXPECT_EQ(look.openEnabled, c.open);
        EXPECT_EQ(look.removeEnabled, c.remove);
        EXPECT_EQ(look.statusCursor, c.cursor);
        EXPECT_EQ(look.stateTop, c.stateTop);
        EXPECT_EQ(look.progressTop, c.progressTop);
        EXPECT_EQ(look.textLeft, c.textLeft);
        // The cast drops the fraction: 99.7 becomes 99 and 37.0 becomes 37.
        EXPECT_EQ(look.progress, static_cast<int>(c.progress));
    }
}

// Engines count a page or pass as it starts, so a working row may report 100 before it ends:
// only a finished row shows 100.
TEST_F(ConvertRowLookTest, OnlyAFinishedRowShowsAHundredPercent) {
    // Dropping the fraction turns 99.9 into 99 but would leave 100.0 and 130.0 too high, so a
    // working row is also capped at 99. The cap must not reach a done row, which keeps its 100.
    const struct {
        int stage;
        double progress;
        int want;
        const wchar_t* text;
    } kCases[] = {
        {StageWorking, 0.0, 0, L"0 %"},
        {StageWorking, 50.0, 50, L"50 %"},
        {StageWorking, 99.9, 99, L"99 %"},
        {StageWorking, 100.0, 99, L"99 %"},  // the last page has only started
        {StageWorking, 130.0, 99, L"99 %"},
        {StageDone, 100.0, 100, L"100 %"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::to_string(c.stage) + " " + std::to_string(c.progress));
        const ConvertRowLook look = RowLookFor(c.stage, MissionActive, c.progress, 0, L"");
        EXPECT_EQ(look.progress, c.want);
        EXPECT_EQ(look.statusText, c.text);
    }
}

TEST_F(ConvertRowLookTest, OnlyAFailedRowCarriesTheReasonInItsTooltip) {
    // Code and reason share one tooltip, parted by a CRLF line break.
    EXPECT_EQ(RowLookFor(StageFailed, MissionEnded, 0, -3, L"输出路径错误").statusTip,
              L"错误代码：-3\r\n错误信息：输出路径错误");
    for (int stage : {StageIdle, StageWorking, StageDone}) {
        EXPECT_TRUE(RowLookFor(stage, MissionEnded, 0, -3, L"输出路径错误").statusTip.empty()) << stage;
    }
}

TEST_F(ConvertRowLookTest, TheStartButtonFollowsTheMissionAndUnknownStagesChangeNothing) {
    EXPECT_EQ(RowLookFor(StageIdle, MissionNone, 0, 0, L"").startSkin, L"list_btn_start");
    EXPECT_EQ(RowLookFor(StageWorking, MissionActive, 0, 0, L"").startSkin, L"list_btn_cancel");
    EXPECT_EQ(RowLookFor(StageDone, MissionEnded, 0, 0, L"").startSkin, L"list_btn_rerun");
    // Mission state 7 matches none of the three above, so the skin stays empty even though the
    // stage is a known one.
    EXPECT_TRUE(RowLookFor(StageIdle, 7, 0, 0, L"").startSkin.empty());
    // Both values lie just outside the known stages. Progress is still carried over as 50, so a
    // caller has to look at known, not at progress, to recognise such a look.
    for (int stage : {-1, 4}) {
        const ConvertRowLook look = RowLookFor(stage, MissionNone, 50, 0, L"");
        EXPECT_FALSE(look.known) << stage;
        EXPECT_TRUE(look.statusText.empty());
        EXPECT_EQ(look.progress, 50);
    }
}

}  // namespace
