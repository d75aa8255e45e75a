/*
 * Exercises the message queue between threads: posts, blocking sends, copied data, window
 * ownership and fairness under load. A window procedure runs on the thread that created the
 * window, so a sender from another thread stays blocked until the owner serves sends, by running a
 * loop, by waiting in WaitServingSentMessages or by waiting in a send of its own. That is why the
 * tests serve first and join second wherever a worker may still be inside SendMessageW. Plain
 * locals are touched by the owner's procedure, while atomics carry state between running threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <glib.h>

#include "MessagePump.h"
#include "SMessageLoop.h"
#include "TestWindow.h"
#include "ThreadQueue.h"
#include "WinUser.h"

using SOUI::SMessageLoop;
using testing_support::LoopWatchdog;
using testing_support::TestWindow;

namespace {

constexpr UINT kData = WM_USER + 200;
constexpr UINT kQuery = WM_USER + 201;
constexpr UINT kStart = WM_USER + 202;
constexpr UINT kDone = WM_USER + 203;
constexpr UINT kAsk = WM_USER + 204;
constexpr UINT kPing = WM_USER + 205;
constexpr DWORD kGuardMs = 60000;  // deadlock guard only

using MessageQueueThreadTest = testing_support::CleanQueueTest;

// Waits (serving sends) until a send to this thread is queued; a guard against hangs only.
bool WaitForQueuedSend() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
    // The high word shows what is queued at this moment. Asking leaves the send unanswered, which
    // lets the callers destroy the window or end the thread while the sender still waits.
    while ((GetQueueStatus(QS_SENDMESSAGE) >> 16) == 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Waits (without serving) until `count` sends to this thread are queued; a guard only.
bool WaitForQueuedSends(size_t count) {
    // Takes the queue of the calling thread, so this has to run on the thread that receives the
    // sends. A send already being served no longer counts.
    const auto queue = win32::ThreadQueue::ForCurrentThread();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
    while (queue->SentCount() < count) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A second UI thread: owns one window and runs a loop until the window gets kDone.
class UiThread {
public:
    // Returns once the window exists, or after the guard time. The procedure runs on the new
    // thread, so whatever it captures must outlive this object and be fit for use from there.
    explicit UiThread(TestWindow::Procedure procedure) {
        m_thread = std::thread([this, procedure] {
            SMessageLoop loop;
            TestWindow window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                if (m == kDone) {
                    loop.Quit();
                    return 0;
                }
                return procedure(h, m, w, l);
            });
            // Stored before the handle, because the constructor waits for the handle alone: once
            // that is seen, the thread id is set too.
            m_threadId = GetCurrentThreadId();
            m_hwnd = window.Handle();
            loop.Run();
        });
        // Serves sends while waiting, so the new thread could already send to a window of this one
        // without both getting stuck.
        win32::WaitServingSentMessages([this] { return m_hwnd.load() != nullptr; }, kGuardMs);
    }
    // kDone ends the loop, and the window is then destroyed on the thread that owns it. The join
    // serves no sends, so the procedure must not be waiting on the destroying thread by then.
    ~UiThread() {
        PostMessageW(m_hwnd, kDone, 0, 0);
        m_thread.join();
    }
    HWND Handle() const { return m_hwnd; }
    DWORD ThreadId() const { return m_threadId; }

private:
    std::atomic<HWND> m_hwnd{nullptr};
    std::atomic<DWORD> m_threadId{0};
    std::thread m_thread;
};

}  // namespace

TEST_F(MessageQueueThreadTest, PostsFromSeveralThreadsKeepEachSendersOrder) {
    constexpr int kSenders = 4;
    constexpr int kPerSender = 300;
    // Received lParams by sender number. The procedure runs on this thread, so neither the map nor
    // total needs a lock.
    std::map<WPARAM, std::vector<LPARAM>> got;
    int total = 0;
    TestWindow window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != kData) return DefWindowProcW(h, m, w, l);
        got[w].push_back(l);
        ++total;
        return 0;
    });
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([hwnd = window.Handle(), s] {
            for (int i = 0; i < kPerSender; ++i) EXPECT_TRUE(PostMessageW(hwnd, kData, s, i));
        });
    }
    LoopWatchdog watchdog;
    MSG msg{};
    while (total < kSenders * kPerSender && GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    for (auto& t : senders) t.join();
    EXPECT_FALSE(watchdog.Fired());
    ASSERT_EQ(got.size(), static_cast<size_t>(kSenders));
    // Order is checked within each sender only; how the four streams interleave is up to the
    // scheduler.
    for (const auto& [sender, values] : got) {
        ASSERT_EQ(values.size(), static_cast<size_t>(kPerSender));
        for (int i = 0; i < kPerSender; ++i) EXPECT_EQ(values[i], i) << "sender " << sender;
    }
}

TEST_F(MessageQueueThreadTest, CrossThreadSendIsServedInsideANestedLoop) {
    SMessageLoop outer;
    SMessageLoop inner;
    std::thread worker;
    int servedInInner = 0;
    int served = 0;
    TestWindow window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        switch (m) {
        case kStart:
            // A worker without a queue sends while this thread sits in a modal loop.
            worker = std::thread([h] {
                for (int i = 0; i < 20; ++i) EXPECT_EQ(SendMessageW(h, kQuery, i, 0), i * 2);
                // Posted after the last send was answered, so the inner loop cannot quit before
                // all 20 queries are served.
                PostMessageW(h, kDone, 0, 0);
            });
            inner.Run();
            // Cannot hang once the inner loop has quit through kDone: that post was the worker's
            // last act, and a post does not wait for this thread.
            worker.join();
            outer.Quit();
            return 0;
        case kQuery:
            ++served;
            // The outer loop is still on the stack below this one, so checking the current loop
            // shows which of the two served the send.
            if (SMessageLoop::GetCurrent() == &inner) ++servedInInner;
            return static_cast<LRESULT>(w * 2);
        case kDone:
            inner.Quit();
            return 0;
        default:
            return DefWindowProcW(h, m, w, l);
        }
    });
    PostMessageW(window.Handle(), kStart, 0, 0);
    LoopWatchdog watchdog;
    outer.Run();
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(served, 20);
    EXPECT_EQ(servedInInner, 20);
}

TEST_F(MessageQueueThreadTest, SendsAreServedWhileTheThreadWaitsInItsOwnSend) {
    int servedWhileWaiting = 0;
    bool waiting = false;
    TestWindow mine([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != kQuery) return DefWindowProcW(h, m, w, l);
        if (waiting) ++servedWhileWaiting;
        return static_cast<LRESULT>(w * 2);
    });
    // Copied out for use on the other thread. Its window is declared before the other thread's
    // object, so it is still alive when that thread is joined.
    const HWND mineHandle = mine.Handle();
    UiThread other([mineHandle](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        // The other thread asks back while this thread waits for its answer.
        if (m == kAsk) return SendMessageW(mineHandle, kQuery, w, 0) + 1;
        return DefWindowProcW(h, m, w, l);
    });
    waiting = true;
    // The other thread asks back with 5, this thread answers 10 from inside the blocked send, and
    // the other adds 1, which gives 11.
    EXPECT_EQ(SendMessageW(other.Handle(), kAsk, 5, 0), 11);
    waiting = false;
    EXPECT_EQ(servedWhileWaiting, 1);
}

TEST_F(MessageQueueThreadTest, ThreadMessagesReachAnotherThreadsQueue) {
    std::atomic<DWORD> threadId{0};
    MSG got{};
    std::thread receiver([&] {
        MSG msg{};
        PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
        // Published only after the peek above, so the poster never sees an id whose thread has no
        // queue yet.
        threadId = GetCurrentThreadId();
        if (GetMessageW(&msg, nullptr, 0, 0)) got = msg;
    });
    while (threadId.load() == 0) std::this_thread::yield();
    EXPECT_TRUE(PostThreadMessageW(threadId, kData, 7, 8));
    receiver.join();
    EXPECT_EQ(got.hwnd, nullptr);
    EXPECT_EQ(got.message, kData);
    EXPECT_EQ(got.wParam, 7u);
    EXPECT_EQ(got.lParam, 8);
    EXPECT_FALSE(PostThreadMessageW(threadId, kData, 0, 0));  // its queue ended with it
}

TEST_F(MessageQueueThreadTest, CopyDataIsCopiedAcrossThreads) {
    std::string seen;
    const void* seenPointer = nullptr;
    TestWindow window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != WM_COPYDATA) return DefWindowProcW(h, m, w, l);
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
        seenPointer = cds->lpData;
        seen.assign(static_cast<const char*>(cds->lpData), cds->cbData);
        // Overwrites the whole copy, so a shared buffer would show up as a changed payload in the
        // sender.
        std::memset(cds->lpData, 'X', cds->cbData);
        return static_cast<LRESULT>(cds->dwData);
    });
    std::atomic<bool> done{false};
    char payload[] = "536-byte record stand-in";
    std::thread worker([&, hwnd = window.Handle()] {
        COPYDATASTRUCT cds{1824, sizeof(payload), payload};
        EXPECT_EQ(SendMessageW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1824);
        done = true;
    });
    // The worker's send needs this thread to answer it; joining straight away would leave both
    // waiting for each other.
    EXPECT_TRUE(win32::WaitServingSentMessages([&] { return done.load(); }, kGuardMs));
    worker.join();
    EXPECT_EQ(seen, std::string(payload, sizeof(payload)));
    EXPECT_NE(seenPointer, static_cast<const void*>(payload));
    EXPECT_EQ(payload[0], '5');
}

TEST_F(MessageQueueThreadTest, SendToAWindowDestroyedWhileTheSenderWaitsReturnsZero) {
    int handled = 0;
    TestWindow window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == kQuery) ++handled;
        return m == kQuery ? 77 : DefWindowProcW(h, m, w, l);
    });
    // Starts at -1, a value that neither the handler (77) nor a dropped send (0) gives, so the
    // final 0 must come from SendMessageW.
    std::atomic<LRESULT> result{-1};
    std::thread worker([&, hwnd = window.Handle()] { result = SendMessageW(hwnd, kQuery, 0, 0); });
    // Without this the window could die before the send is queued, and the 0 would only show that
    // the handle was already dead.
    ASSERT_TRUE(WaitForQueuedSend());
    EXPECT_TRUE(DestroyWindow(window.Handle()));
    worker.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(handled, 0);
}

TEST_F(MessageQueueThreadTest, SendToAThreadThatEndsIsAnsweredZero) {
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<bool> release{false};
    std::thread owner([&] {
        TestWindow window;
        hwnd = window.Handle();
        // Ends (window and queue with it) without ever serving the waiting send.
        EXPECT_TRUE(WaitForQueuedSend());
        release = true;
    });
    while (hwnd.load() == nullptr) std::this_thread::yield();
    // Blocks until the owner thread ends. The owner waits for this very send before it leaves, so
    // the send is pending when its window goes.
    const LRESULT result = SendMessageW(hwnd, kQuery, 0, 0);
    owner.join();
    EXPECT_TRUE(release.load());
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(MessageQueueThreadTest, OnlyTheOwnerThreadChangesAWindow) {
    TestWindow window;
    const HWND hwnd = window.Handle();
    ShowWindow(hwnd, SW_SHOW);
    std::thread other([hwnd] {
        EXPECT_FALSE(DestroyWindow(hwnd));
        EXPECT_EQ(GetLastError(), ERROR_WINDOW_OF_OTHER_THREAD);
        // ShowWindow returns the earlier visibility, and the window is visible, so FALSE here
        // means the call was refused.
        EXPECT_FALSE(ShowWindow(hwnd, SW_HIDE));
        EXPECT_FALSE(SetWindowPos(hwnd, nullptr, 1, 1, 1, 1, 0));
        EXPECT_FALSE(EnableWindow(hwnd, FALSE));
        EXPECT_EQ(SetTimer(hwnd, 1, 10, nullptr), 0u);
        // Queries and posts, unlike changes, do work from a thread that does not own the window.
        EXPECT_TRUE(IsWindow(hwnd));
        EXPECT_TRUE(IsWindowVisible(hwnd));
        RECT rc{};
        EXPECT_TRUE(GetWindowRect(hwnd, &rc));
        EXPECT_TRUE(PostMessageW(hwnd, kData, 0, 0));
    });
    other.join();
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(IsWindowEnabled(hwnd));
    MSG msg{};
    // Filtered by window and message, so anything else that showing the window may have queued
    // does not matter.
    EXPECT_TRUE(PeekMessageW(&msg, hwnd, kData, kData, PM_REMOVE));
}

TEST_F(MessageQueueThreadTest, SendsFromTwoThreadsQueuedWhileTheOwnerIsBusyAreServedInArrivalOrder) {
    std::vector<WPARAM> served;
    std::thread late;
    TestWindow window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != kQuery) return DefWindowProcW(h, m, w, l);
        served.push_back(w);
        if (w == 1) {
            // A third send arrives while the first is being served: it goes after the second.
            late = std::thread([h] { EXPECT_EQ(SendMessageW(h, kQuery, 3, 0), 3); });
            // Waits for two because the first send is already out of the queue and in service: the
            // second and the late third are what remain.
            EXPECT_TRUE(WaitForQueuedSends(2));
        }
        return static_cast<LRESULT>(w);
    });
    const HWND hwnd = window.Handle();
    // The owner is busy (not pumping) while the first thread's send and then the second's arrive.
    std::thread first([hwnd] { EXPECT_EQ(SendMessageW(hwnd, kQuery, 1, 0), 1); });
    // Starting the second sender only after the first send is queued fixes the arrival order that
    // the test checks.
    ASSERT_TRUE(WaitForQueuedSends(1));
    std::thread second([hwnd] { EXPECT_EQ(SendMessageW(hwnd, kQuery, 2, 0), 2); });
    ASSERT_TRUE(WaitForQueuedSends(2));
    EXPECT_TRUE(win32::WaitServingSentMessages([&] { return served.size() == 3; }, kGuardMs));
    first.join();
    second.join();
    late.join();
    EXPECT_EQ(served, (std::vector<WPARAM>{1, 2, 3}));
}

TEST_F(MessageQueueThreadTest, PostsTimersAndIdlesGetThroughASendStorm) {
    constexpr int kSenders = 8;
    constexpr int kRounds = 20;
    constexpr int kMessagesPerRound = 500;  // generous: a round needs a ping and a tick or two
    std::atomic<bool> storm{true};
    long long served = 0;
    int pings = 0;
    int ticks = 0;
    TestWindow window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        switch (m) {
        case kQuery:
            ++served;
            // Answered only once the next send waits: the queue of sends never runs dry.
            while (storm.load() && (GetQueueStatus(QS_SENDMESSAGE) >> 16) == 0) std::this_thread::yield();
            return static_cast<LRESULT>(w);
        case kPing:
            ++pings;
            return 0;
        case WM_TIMER:
            ++ticks;
            return 0;
        default:
            return DefWindowProcW(h, m, w, l);
        }
    });
    const HWND hwnd = window.Handle();
    ASSERT_EQ(SetTimer(hwnd, 1, 10, nullptr), 1u);

    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kSenders; ++i) {
        threads.emplace_back([&, i] {
            while (storm.load()) SendMessageW(hwnd, kQuery, static_cast<WPARAM>(i), 0);
            ++finished;
        });
    }
    // Deadlock guard: ends the storm, so a loop stuck serving it comes back and the test fails.
    std::mutex guardMutex;
    std::condition_variable guardCond;
    bool testDone = false;
    // Sleeps until the test is done or the guard time is up, and stops the storm in either case.
    // The normal end of the test relies on this too.
    std::thread guard([&] {
        std::unique_lock<std::mutex> lock(guardMutex);
        guardCond.wait_for(lock, std::chrono::milliseconds(kGuardMs), [&] { return testDone; });
        storm = false;
    });

    GMainContext* context = g_main_context_ref_thread_default();
    int roundsDuringStorm = 0;
    for (int round = 0; round < kRounds; ++round) {
        // The counters run through the whole test, so each round compares against its own starting
        // values.
        const int pingsBefore = pings;
        const int ticksBefore = ticks;
        const long long servedBefore = served;
        // The idle callback writes here through a pointer, so the source has to be destroyed
        // before this local goes out of scope at the end of the round.
        bool idleRan = false;
        // GTK's redraw runs at a priority below the queue's: it must get its turn too.
        GSource* idle = g_idle_source_new();
        g_source_set_callback(
            idle,
            [](gpointer data) -> gboolean {
                *static_cast<bool*>(data) = true;
                // Runs once per round; destroying the source again below has no effect if it
                // already ran.
                return G_SOURCE_REMOVE;
            },
            &idleRan, nullptr);
        g_source_attach(idle, context);
        ASSERT_TRUE(PostMessageW(hwnd, kPing, 0, 0));
        MSG msg{};
        for (int n = 0; n < kMessagesPerRound; ++n) {
            // A round is over only when the ping, a timer tick and the idle callback have all come
            // through.
            if (pings > pingsBefore && ticks > ticksBefore && idleRan) break;
            if (!GetMessageW(&msg, nullptr, 0, 0)) break;
            DispatchMessageW(&msg);
        }
        g_source_destroy(idle);
        // Drops the reference from g_idle_source_new; the context held its own while the source
        // was attached.
        g_source_unref(idle);
        const bool delivered = pings > pingsBefore && ticks > ticksBefore && idleRan;
        EXPECT_TRUE(delivered) << "round " << round;
        // Counts a round only if the storm was still on and a send was served during it, so rounds
        // that pass after the guard ended the storm do not add up to kRounds.
        if (delivered && storm.load() && served > servedBefore) ++roundsDuringStorm;
    }
    g_main_context_unref(context);
    EXPECT_EQ(roundsDuringStorm, kRounds);

    {
        // Set under the mutex so that the guard cannot check the flag, miss the notification and
        // then sleep on.
        std::lock_guard<std::mutex> lock(guardMutex);
        testDone = true;
    }
    guardCond.notify_all();
    // After this join storm is false, so the senders stop after their current send and the handler
    // no longer waits for a next one.
    guard.join();
    // Senders may still be blocked in a last send. They are served until all eight have left their
    // loops, and only then can the joins finish.
    EXPECT_TRUE(win32::WaitServingSentMessages([&] { return finished.load() == kSenders; }, kGuardMs));
    for (auto& t : threads) t.join();
    EXPECT_TRUE(KillTimer(hwnd, 1));
}
