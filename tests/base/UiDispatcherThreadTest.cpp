/*
 * Checks the dispatcher with worker threads, whose messages must run on the thread that owns the
 * window. One test dispatches before a window exists and lets the worker poll until the test
 * thread creates it, and the other has four workers post and send to a known window. A synchronous
 * dispatch blocks its worker until the callback has run, so the test thread has to serve messages
 * first and join afterwards. Results cross the threads in atomics.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TestWindow.h"
#include "UiDispatcherFixture.h"
#include "UiDispatcher.h"

using testing_support::DispatcherWindowRole;
using testing_support::ScopedVirtualClock;
using testing_support::TestWindow;

namespace {

using UiDispatcherThreadTest = testing_support::UiDispatcherFixture;

}  // namespace

TEST_F(UiDispatcherThreadTest, SynchronousDispatchFromAWorkerWaitsForTheWindowAndTheUiThread) {
    ScopedVirtualClock clock;  // the worker's 100 ms polls move virtual time, which shows them
    UiDispatcher& dispatcher = UiDispatcher::Instance();
    const auto handler = dispatcher.RegisterHandler(1);
    const DWORD uiThread = GetCurrentThreadId();
    // Zero stands for "not run yet", as it is not a valid thread id.
    std::atomic<DWORD> ranOn{0};
    std::atomic<bool> returned{false};
    std::atomic<bool> ranBeforeReturn{false};
    std::thread worker([&] {
        DispatcherMessage* message = handler->AddMessage(std::make_unique<DispatcherMessage>(
            1, 1,
            [&](LONG_PTR, LONG_PTR, LONG_PTR) -> LRESULT {
                ranOn = GetCurrentThreadId();
                return 0;
            },
            0, 0, 0, true));
        dispatcher.Dispatch(1, message, true);
        // Read as soon as Dispatch returns, since a later look could not tell whether the call had
        // waited for the callback.
        ranBeforeReturn = ranOn.load() != 0;
        returned = true;
    });
    // The worker polls for the window a few times; nothing runs meanwhile.
    ASSERT_TRUE(win32::WaitServingSentMessages([] { return GetTickCount64() >= 300; }, testing_support::kDeadlockGuardMs));
    // The virtual clock has reached 300 ms, about three polls, and Dispatch must still be waiting.
    EXPECT_FALSE(returned.load());
    EXPECT_EQ(ranOn.load(), 0u);

    // A sent message is handled by the thread that created the window, so creating it here makes
    // this thread the one where the callback must run.
    TestWindow main(DispatcherWindowRole);
    dispatcher.SetTargetWindow(main.Handle());
    SendMessageW(main.Handle(), WM_INITDIALOG, 0, 0);
    // The wait keeps serving sent messages. Joining the worker straight away would block both
    // threads, each waiting for the other.
    EXPECT_TRUE(win32::WaitServingSentMessages([&] { return returned.load(); }, testing_support::kDeadlockGuardMs));
    worker.join();
    EXPECT_EQ(ranOn.load(), uiThread);
    EXPECT_TRUE(ranBeforeReturn.load());
    EXPECT_FALSE(handler->IsOutstanding(1));
}

TEST_F(UiDispatcherThreadTest, WorkersDispatchingToAKnownWindowRunOnTheUiThread) {
    UiDispatcher& dispatcher = UiDispatcher::Instance();
    TestWindow main(DispatcherWindowRole);
    dispatcher.SetTargetWindow(main.Handle());
    constexpr int kWorkers = 4;
    constexpr int kEach = 25;
    std::vector<std::shared_ptr<DispatcherHandler>> handlers;
    // All handlers are registered before a thread starts, so the workers only read the vector.
    // Index w holds the handler with id w + 1.
    for (int id = 1; id <= kWorkers; ++id) handlers.push_back(dispatcher.RegisterHandler(id));
    const DWORD uiThread = GetCurrentThreadId();
    std::atomic<int> ran{0};
    std::atomic<int> offThread{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w, mainHandle = main.Handle()] {
            for (int key = 0; key < kEach; ++key) {
                // Of the keys 0 to 24, the 13 even ones are sent and the 12 odd ones posted, so
                // both ways are mixed in each worker.
                const bool synchronous = key % 2 == 0;
                DispatcherMessage* message = handlers[w]->AddMessage(std::make_unique<DispatcherMessage>(
                    w + 1, key,
                    [&](LONG_PTR, LONG_PTR, LONG_PTR) -> LRESULT {
                        if (GetCurrentThreadId() != uiThread) ++offThread;
                        ++ran;
                        return 0;
                    },
                    0, 0, 0, synchronous));
                dispatcher.Dispatch(w + 1, message, synchronous);
            }
            ++finished;
            // The count goes up before the post, so the loop sees it when this message wakes it.
            // The last key, 24, is a send and would leave GetMessageW waiting.
            PostMessageW(mainHandle, WM_NULL, 0, 0);  // sends alone do not end a GetMessageW
        });
    }
    testing_support::LoopWatchdog watchdog;
    MSG msg{};
    // Both counts matter: callbacks can all have run before a worker is done, and workers can be
    // done with posts still queued. They are tested before GetMessageW, which would block once
    // nothing more arrives.
    while ((ran.load() < kWorkers * kEach || finished.load() < kWorkers) && GetMessageW(&msg, nullptr, 0, 0)) {
        DispatchMessageW(&msg);
    }
    for (auto& t : workers) t.join();
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(ran.load(), kWorkers * kEach);
    EXPECT_EQ(offThread.load(), 0);
}
