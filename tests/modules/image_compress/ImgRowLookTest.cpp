/*
 * Checks how an image row's state turns into what the list draws, and how many rows turn into one
 * total. Row builds an item from its result, run state and progress; ImgRowLookFor maps it to
 * texts, skins, positions and enabled buttons, while ImgBatchProgress folds a list of items into
 * active and finished counts and a percentage. No real list or window is needed, because the looks
 * are compared as plain values.
 */
#include "ImgRowLook.h"

#include <gtest/gtest.h>

#include "RecordingFoundationUi.h"

namespace {

using testing_support::RecordingFoundationUi;

// The tables below pair result and runState as follows: -2 with 1 is loaded and ready, -1 with 0
// is converting, and 1 or 0 with -1 is a finished success or failure.
CiImageItem Row(int result, int runState, int progress, int code = 0, const std::wstring& text = L"",
               bool aboveTarget = false) {
    CiImageItem item;
    item.path = L"/in/a.png";
    item.result = result;
    item.runState = runState;
    *item.progress = progress;
    item.errorCode = code;
    item.errorText = text;
    item.aboveTarget = aboveTarget;
    return item;
}

// Takes the item by value so that it can wrap a Row call inside a table entry.
CiImageItem Stopping(CiImageItem item) {
    item.stopping = true;
    return item;
}

TEST(ImgRowLookTest, EachResultAndRunStateShowsItsTextSkinsButtonsAndTooltip) {
    RecordingFoundationUi ui;
    // Status words are expected in the recording UI's marked form, percentages bare. A word that
    // skipped the UI's text lookup, or a number sent through it, would therefore fail the
    // comparison.
    const auto tr = [](const wchar_t* text) { return RecordingFoundationUi::Marked(text, L"text"); };
    const struct {
        const char* what;
        CiImageItem item;
        std::wstring text, textClass;
        bool icon;
        std::wstring iconSkin, tip, cursor;
        bool bar;
        std::wstring barSkin;
        bool open, remove;
        std::wstring startSkin, stateTop, progressTop, textLeft;
    } kCases[] = {
        {"loaded", Row(-2, 1, 0), tr(L"待处理"), L"ft-wryh-13--ct-1779E2", false, L"", L"", L"arrow", false,
         L"list_progress_bar_pos1", false, true, L"list_btn_start", L"14", L"0", L"0"},
        {"converting", Row(-1, 0, 37), L"37 %", L"ft-wryh-13--ct-333333", false, L"", L"", L"arrow", true,
         L"list_progress_bar_pos1", false, false, L"list_btn_cancel", L"10", L"4", L"0"},
        // The task stores 100 as it stops, before its result arrives.
        {"converting at 100", Row(-1, 0, 100), L"99 %", L"ft-wryh-13--ct-333333", false, L"", L"", L"arrow", true,
         L"list_progress_bar_pos1", false, false, L"list_btn_cancel", L"10", L"4", L"0"},
        {"succeeded", Row(1, -1, 100), L"100 %", L"ft-wryh-13--ct-08AF62", true, L"list_icon_success", L"", L"arrow",
         true, L"list_progress_bar_pos1", true, true, L"list_btn_rerun", L"10", L"4", L"4"},
        {"succeeded above its target size", Row(1, -1, 100, 0, L"", true), tr(L"超出目标大小"),
         L"ft-wryh-13--ct-F73838", true, L"list_icon_success", L"", L"arrow", true, L"list_progress_bar_pos1", true,
         true, L"list_btn_rerun", L"10", L"4", L"4"},
        {"failed", Row(0, -1, 100, 3, L"improper image header"), tr(L"失败"), L"ft-wryh-13--ct-F73838", true,
         L"list_icon_fail", L"", L"hand", true,
         L"list_progress_bar_pos2", false, true, L"list_btn_rerun", L"10", L"4", L"4"},
        {"cancelled: ready again", Row(-2, 1, 0), tr(L"待处理"), L"ft-wryh-13--ct-1779E2", false, L"", L"", L"arrow",
         false, L"list_progress_bar_pos1", false, true, L"list_btn_start", L"14", L"0", L"0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const ConvertRowLook look = ImgRowLookFor(c.item);
        EXPECT_EQ(look.statusText, c.text);
        EXPECT_EQ(look.textClass, c.textClass);
        EXPECT_EQ(look.showIcon, c.icon);
        // The icon's skin matters only while the icon is shown, so rows without one leave it
        // unchecked.
        if (c.icon) { EXPECT_EQ(look.iconSkin, c.iconSkin); }
        if (c.item.result != 0) { EXPECT_EQ(look.statusTip, c.tip); }  // the failed tip: below
        EXPECT_EQ(look.statusCursor, c.cursor);
        EXPECT_EQ(look.showProgress, c.bar);
        EXPECT_EQ(look.barSkin, c.barSkin);
        EXPECT_EQ(look.openEnabled, c.open);
        EXPECT_EQ(look.removeEnabled, c.remove);
        EXPECT_EQ(look.startSkin, c.startSkin);
        EXPECT_EQ(look.stateTop, c.stateTop);
        EXPECT_EQ(look.progressTop, c.progressTop);
        EXPECT_EQ(look.textLeft, c.textLeft);
    }
}

// The expected tip pins the CRLF between the two lines and the engine's message, which is passed
// on unchanged.
TEST(ImgRowLookTest, AFailedRowsTooltipNamesCodeAndReasonOnTwoLines) {
    const ConvertRowLook look = ImgRowLookFor(Row(0, -1, 100, 3, L"improper image header"));
    EXPECT_EQ(look.statusTip, L"错误代码：3\r\n错误信息：improper image header");
}

// A failed row counts as 100 whatever its own progress says: in "80% 2/3" the total is (100 + 100
// + 40) / 3 = 80, and the unqueued fourth row is left out. With nothing queued the percentage is
// 0, so no division by zero may happen. In "stopping" both cancelled rows stay active but add
// nothing, which gives 100 / 3, cut down to 33.
TEST(ImgRowLookTest, TotalProgressSkipsUnqueuedRowsAndCountsFailuresComplete) {
    const struct {
        const char* what;
        std::vector<CiImageItem> rows;
        int active, finished, percent;
    } kCases[] = {
        {"nothing queued", {Row(-2, 1, 0), Row(-2, 1, 0)}, 0, 0, 0},
        {"80% 2/3", {Row(1, -1, 100), Row(0, -1, 0), Row(-1, 0, 40), Row(-2, 1, 0)}, 3, 2, 80},
        {"truncated", {Row(-1, 0, 33), Row(-1, 0, 0), Row(-1, 0, 0)}, 3, 0, 11},
        // Cancelled: a stopping task's 100 and a reported row are not done until the run ends.
        {"stopping", {Row(1, -1, 100), Stopping(Row(-1, 0, 100)), Stopping(Row(-2, 1, 0))}, 3, 1, 33},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const BatchProgress total = ImgBatchProgress(c.rows);
        EXPECT_EQ(total.active, c.active);
        EXPECT_EQ(total.finished, c.finished);
        EXPECT_EQ(total.percent, c.percent);
    }
}

}  // namespace
