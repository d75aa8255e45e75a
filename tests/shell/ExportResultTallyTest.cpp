/*
 * Feeds a tally successes, failures and cancels, then checks its counters and the path lists it
 * keeps under each reason. A cancel is filed among the failures under its own reason but counted
 * apart, so list sizes and counters need not agree.
 */
#include "ExportResultTally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Paths = std::vector<std::wstring>;

}  // namespace

TEST(ExportResultTallyTest, CountsAllThreeOutcomesAndGroupsFailuresByReason) {
    ExportResultTally tally;
    tally.Reset();
    tally.AddSuccess(L"/in/a.pdf");
    tally.AddSuccess(L"");  // still counts
    tally.AddFailure(L"/in/b.pdf", L"解析失败");
    tally.AddFailure(L"/in/c.pdf", L"已存在重复文件");
    tally.AddFailure(L"/in/d.pdf", L"解析失败");
    tally.AddCancelled(L"/in/e.pdf");
    tally.AddFailure(L"/in/f.pdf", L"用户取消");  // same list as a cancel; only the counters differ

    EXPECT_EQ(tally.succeeded, 2);
    // b, c, d and f make four: f was added as a failure, so its cancel-like reason does not move
    // it to the cancelled counter.
    EXPECT_EQ(tally.failed, 4);
    EXPECT_EQ(tally.cancelled, 1);
    std::vector<std::wstring> reasons;
    for (const auto& entry : tally.failures) reasons.push_back(entry.first);
    // By UTF-16 code unit: 已 (U+5DF2) < 用 (U+7528) < 解 (U+89E3).
    EXPECT_EQ(reasons, (std::vector<std::wstring>{L"已存在重复文件", L"用户取消", L"解析失败"}));
    EXPECT_EQ(tally.failures[L"解析失败"], (Paths{L"/in/b.pdf", L"/in/d.pdf"}));
    EXPECT_EQ(tally.failures[L"用户取消"], (Paths{L"/in/e.pdf", L"/in/f.pdf"}));
    EXPECT_EQ(tally.failures[L"已存在重复文件"], (Paths{L"/in/c.pdf"}));
}

TEST(ExportResultTallyTest, ResetForgetsTheLastRun) {
    ExportResultTally tally;
    tally.AddSuccess(L"/in/a.pdf");
    tally.AddFailure(L"/in/b.pdf", L"解析失败");
    tally.AddCancelled(L"/in/c.pdf");
    // All three kinds were added first, so a counter or list that Reset missed would show here.
    tally.Reset();
    EXPECT_EQ(tally.succeeded, 0);
    EXPECT_EQ(tally.failed, 0);
    EXPECT_EQ(tally.cancelled, 0);
    EXPECT_TRUE(tally.failures.empty());
}
