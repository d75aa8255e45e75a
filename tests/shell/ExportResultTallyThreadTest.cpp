/*
 * Three threads add to one tally at once, each a different kind of outcome, and the totals must
 * match a run in turn.
 */
#include "ExportResultTally.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(ExportResultTallyThreadTest, WorkersAddingAtOnceLoseNothing) {
    ExportResultTally tally;
    constexpr int kPerWorker = 200;
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&tally, w] {
            for (int i = 0; i < kPerWorker; ++i) {
                const std::wstring path = L"/in/" + std::to_wstring(w) + L"_" + std::to_wstring(i);
                if (w == 0) tally.AddSuccess(path);
                if (w == 1) tally.AddFailure(path, L"解析失败");
                if (w == 2) tally.AddCancelled(path);
            }
        });
    }
    // Joining first means no worker is still adding while the fields are read directly below.
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(tally.succeeded, kPerWorker);
    EXPECT_EQ(tally.failed, kPerWorker);
    EXPECT_EQ(tally.cancelled, kPerWorker);
    EXPECT_EQ(tally.failures[L"解析失败"].size(), static_cast<size_t>(kPerWorker));
    // Failures and cancels share one map, so two workers insert into it together.
    EXPECT_EQ(tally.failures[ExportResultTally::kCancelledReason].size(), static_cast<size_t>(kPerWorker));
}
