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
        CPageBatchRun run({L"PDF_compression", L"pdf", L"pdf"});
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

}  // namespace
