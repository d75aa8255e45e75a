#include "CPageBatchRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "MainWindowHandle.h"
#include "SDlgMain.h"
#include "TestWindow.h"

namespace {

// The close of the window while workers run: the wait ends only when the last worker stopped,
// and then tells the main window in order: mask off, stop finished.
TEST(CPageBatchRunThreadTest, TheExitWaitPostsOnlyAfterTheLastWorkerStopped) {
    std::vector<UINT> received;
    std::atomic<int> running{2};
    std::atomic<int> runningWhenTold{-1};
    testing_support::TestWindow main([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == SDlgMain::kMsgHideMask || m == SDlgMain::kMsgCloseAfterStop) {
            received.push_back(m);
            if (runningWhenTold < 0) runningWhenTold = running.load();
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    });
    SetMainWindowHandle(main.Handle());
    {
        CPageBatchRun run({"PDF_compression", "pdf", "pdf"});
        run.exiting = true;
        run.BeginExitWait(&running);
        EXPECT_TRUE(run.IsWaitingForExit());
        std::thread workers([&] {
            for (int i = 0; i < 2; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                --running;
            }
        });
        MSG msg{};
        while (received.size() < 2 && GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
        workers.join();
        run.JoinExitWait();
        EXPECT_FALSE(run.IsWaitingForExit());
        // A page destroyed right after starting another wait still joins it.
        running = 0;
        run.BeginExitWait(&running);
    }
    SetMainWindowHandle(nullptr);
    EXPECT_EQ(runningWhenTold, 0);
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0], SDlgMain::kMsgHideMask);
    EXPECT_EQ(received[1], SDlgMain::kMsgCloseAfterStop);
}

// Files are tallied on the UI thread while another page's workers report too: the tally's own
// lock keeps the counts whole.
TEST(CPageBatchRunThreadTest, FinishedFilesAreTalliedByTheirResult) {
    CPageBatchRun run({"PDF_compression", "pdf", "pdf"});
    const struct {
        int32_t result;
        const wchar_t* reason;
    } kFiles[] = {{ResultSucceeded, L""}, {ResultFailed, L"业务失败"}, {ResultCancelled, L""}, {ResultFailed, L"业务失败"}};
    std::vector<std::shared_ptr<ConvertItem>> items;
    for (const auto& f : kFiles) {
        auto item = std::make_shared<ConvertItem>(L"/in/" + std::to_wstring(items.size()) + L".pdf");
        item->result = f.result;
        item->errorText = f.reason;
        items.push_back(item);
    }
    std::thread other([&] {
        for (const auto& item : items) run.OnFileFinished(*item);
    });
    for (const auto& item : items) run.OnFileFinished(*item);
    other.join();
    std::lock_guard<std::mutex> lock(run.tally.mutex);
    EXPECT_EQ(run.tally.succeeded, 2);
    EXPECT_EQ(run.tally.failed, 4);
    EXPECT_EQ(run.tally.cancelled, 2);
    EXPECT_EQ(run.tally.failures[L"业务失败"].size(), 4u);
    EXPECT_EQ(run.tally.failures[L"用户取消"].size(), 2u);
}

}  // namespace
