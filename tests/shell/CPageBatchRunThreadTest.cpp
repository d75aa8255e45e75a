#include "CPageBatchRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "MainWindowHandle.h"
#include "SDlgMain.h"
#include "TestWindow.h"
#include "VirtualClock.h"

namespace {

// A worker's result for its page (1045), sent to the UI thread.
constexpr UINT kCancelWaitWorkerResult = 1045;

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

// A cancel: the mask goes up at once and comes down only after the last worker stopped; a second
// cancel while the first waits starts no second wait. The page joins its wait while answering a
// worker that sends its result meanwhile, and a run that goes right after a cancel joins it.
TEST(CPageBatchRunThreadTest, AnOwnedCancelWaitUnmasksAfterTheLastWorkerAndIsJoined) {
    std::vector<UINT> received;
    std::atomic<int> running{2};
    std::atomic<int> runningWhenUnmasked{-1};
    testing_support::TestWindow main([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == SDlgMain::kMsgShowMask || m == SDlgMain::kMsgHideMask || m == kCancelWaitWorkerResult) {
            received.push_back(m);
            if (m == SDlgMain::kMsgHideMask && runningWhenUnmasked < 0) runningWhenUnmasked = running.load();
            return 0;
        }
        return DefWindowProcW(h, m, w, l);
    });
    SetMainWindowHandle(main.Handle());
    std::thread late;
    {
        CPageBatchRun run({L"Video_compression", L"", L""});
        run.BeginCancelWait(&running);
        run.BeginCancelWait(&running);
        std::thread workers([&running] {
            for (int i = 0; i < 2; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                --running;
            }
        });
        MSG msg{};
        while (std::count(received.begin(), received.end(), SDlgMain::kMsgHideMask) == 0 &&
               GetMessageW(&msg, nullptr, 0, 0)) {
            DispatchMessageW(&msg);
        }
        workers.join();
        run.JoinCancelWait();
        EXPECT_EQ(received, (std::vector<UINT>{SDlgMain::kMsgShowMask, SDlgMain::kMsgHideMask}));
        EXPECT_EQ(runningWhenUnmasked, 0);

        // The last worker sends its result to the UI thread, which is in the join.
        received.clear();
        running = 1;
        run.BeginCancelWait(&running);
        std::thread sender([&running, window = main.Handle()] {
            SendMessageW(window, kCancelWaitWorkerResult, 0, 0);
            running = 0;
        });
        run.JoinCancelWait();
        sender.join();
        EXPECT_EQ(received, std::vector<UINT>{kCancelWaitWorkerResult});
        win32::PumpPending();
        EXPECT_EQ(received, (std::vector<UINT>{kCancelWaitWorkerResult, SDlgMain::kMsgShowMask, SDlgMain::kMsgHideMask}));

        // Gone right after a cancel: the run joins the wait, which ends with the worker.
        running = 1;
        run.BeginCancelWait(&running);
        late = std::thread([&running] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            running = 0;
        });
    }
    late.join();
    SetMainWindowHandle(nullptr);
    EXPECT_EQ(running.load(), 0);
}

}  // namespace
