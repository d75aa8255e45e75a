#include "CConvertTask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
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

// Every conversion waits inside its read until the test lets them all go: as many reads as the
// pool has workers are held at once, the pool starts no more workers than that, and no read
// ever has more company.
TEST(CConvertTaskThreadTest, ThePoolConvertsWithItsWorkerCountAtOnceAndNeverMore) {
    for (const unsigned hardware : {2u, 5u, 8u}) {
        const int workers = CImgTaskManager::WorkerCountFor(hardware);
        SCOPED_TRACE(workers);
        testing_support::ScopedDataHome home;
        testing_support::TempDir out;
        image_testing::ScopedFakeConverters fakes;
        image_testing::ResultWindow window;
        std::mutex mutex;
        std::condition_variable changed;
        int reading = 0;
        int mostReading = 0;
        bool released = false;
        fakes.script->during = [&](const std::string& call) {
            if (call != "Read") return;
            std::unique_lock<std::mutex> lock(mutex);
            mostReading = std::max(mostReading, ++reading);
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
            --reading;
        };
        const int tasks = workers * 3;
        CImgTaskManager manager(hardware);
        ImgConvertParam param;
        param.outputDir = SStringW(out.Wide());
        param.createSubFolder = false;
        for (int i = 0; i < tasks; ++i) {
            CiImageItem item;
            item.path = SStringW(L"/in/" + std::to_wstring(i) + L".png");
            manager.CreateConvertTask(item, param, window.Handle());
        }
        // Workers start as tasks are queued.
        EXPECT_EQ(manager.GetLiveWorkers(), workers);
        bool allHeld = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            allHeld = changed.wait_for(lock, std::chrono::seconds(60), [&] { return reading >= workers; });
            EXPECT_EQ(reading, workers);
            released = true;
        }
        changed.notify_all();
        EXPECT_TRUE(allHeld);
        ASSERT_TRUE(window.PumpUntil(static_cast<size_t>(tasks)));
        EXPECT_LE(manager.GetLiveWorkers(), workers);
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(mostReading, workers);
    }
}

}  // namespace
