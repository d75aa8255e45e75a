#include "CConvertTask.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "CImgTaskManager.h"
#include "ImgTestSupport.h"
#include "MessagePump.h"
#include "TempDir.h"

namespace {

// Queued, running and finished tasks meet single and full cancels in random order: every
// task still reports exactly once.
TEST(CConvertTaskThreadTest, TwoHundredTasksWithRandomCancelsReportExactlyOnceEach) {
    testing_support::ScopedDataHome home;
    testing_support::TempDir out;
    image_testing::ScopedFakeConverters fakes;
    image_testing::ResultWindow window;
    CImgTaskManager manager(8);
    ImgConvertParam param;
    param.outputDir = SStringW(out.Wide());
    param.createSubFolder = false;
    constexpr int kTasks = 200;
    std::mt19937 random(20241214);
    for (int round = 0; round < 4; ++round) {
        for (int i = round * kTasks / 4; i < (round + 1) * kTasks / 4; ++i) {
            CiImageItem item;
            item.path = SStringW(L"/in/" + std::to_wstring(i) + L".png");
            manager.CreateConvertTask(item, param, window.Handle());
        }
        for (int i = 0; i < 20; ++i) {
            manager.CancelConversion(SStringW(L"/in/" + std::to_wstring(random() % kTasks) + L".png"));
            win32::PumpPending();
        }
        if (round == 2) manager.CancelAllConversions();
    }
    ASSERT_TRUE(window.PumpUntil(kTasks));
    // The pool drains; a late second report would arrive meanwhile.
    testing_support::LoopWatchdog watchdog;
    while (manager.GetLiveWorkers() > 0) win32::PumpPending();
    win32::PumpPending();
    std::map<std::wstring, int> reports;
    std::lock_guard<std::mutex> lock(window.mutex);
    for (const auto& result : window.results) ++reports[result->inputPath.str()];
    EXPECT_EQ(window.results.size(), static_cast<size_t>(kTasks));
    EXPECT_EQ(reports.size(), static_cast<size_t>(kTasks));
    for (const auto& [path, count] : reports) EXPECT_EQ(count, 1) << path;
}

}  // namespace
