/*
 * Exercises the message queue from a single thread: posting, peeking, sending, quitting and status
 * queries. Posts wait in the queue until a test pumps or peeks, while a send to a window of the
 * same thread calls its procedure directly. Windows record what reaches them in locals or in
 * RecordingWindow, and the tests compare that record with the order and values they queued.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MessagePump.h"
#include "TestWindow.h"
#include "VirtualClock.h"
#include "WinUser.h"

using testing_support::TestWindow;

namespace {

using MessageQueueTest = testing_support::CleanQueueTest;

// One recorded message; lParam is left out because the tests tell posts apart by wParam.
struct Seen {
    UINT message;
    WPARAM wParam;
};

// A window that records the WM_USER-range messages it gets.
struct RecordingWindow {
    // Declared before the window because the procedure writes here through the captured this:
    // members are destroyed in reverse order, so the vector outlives the window.
    std::vector<Seen> seen;
    TestWindow window{[this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m >= WM_USER) seen.push_back({m, w});
        return DefWindowProcW(h, m, w, l);
    }};
    HWND Handle() const { return window.Handle(); }
};

}  // namespace

TEST_F(MessageQueueTest, PostsArriveInOrderAndKeepTheirValues) {
    RecordingWindow target;
    // Cycling through three message numbers shows that order holds across different messages, not
    // just within one: post 4 goes out as WM_USER + 36.
    for (WPARAM i = 0; i < 20; ++i) ASSERT_TRUE(PostMessageW(target.Handle(), WM_USER + 35 + (i % 3), i, 0));
    win32::PumpPending();
    ASSERT_EQ(target.seen.size(), 20u);
    for (WPARAM i = 0; i < 20; ++i) {
        EXPECT_EQ(target.seen[i].wParam, i);
        EXPECT_EQ(target.seen[i].message, WM_USER + 35 + (i % 3));
    }
}

TEST_F(MessageQueueTest, PostFailsForDeadHandlesAndCopyData) {
    HWND dead = nullptr;
    {
        TestWindow window;
        dead = window.Handle();
        COPYDATASTRUCT cds{1, 0, nullptr};
        // The window is still alive here, so the refusal is about the message itself: lParam
        // points at data that a queued message could outlive.
        EXPECT_FALSE(PostMessageW(dead, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
        EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
    }
    // The window died with the scope above, so the same handle now fails with a different error,
    // and a send to it gives 0.
    EXPECT_FALSE(PostMessageW(dead, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessageW(dead, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x7777), WM_USER, 0, 0));
}

TEST_F(MessageQueueTest, MessagesQueuedForAWindowAreDroppedWhenItDies) {
    RecordingWindow survivor;
    HWND doomed = nullptr;
    int doomedGot = 0;
    {
        TestWindow window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_USER) ++doomedGot;
            return DefWindowProcW(h, m, w, l);
        });
        doomed = window.Handle();
        PostMessageW(doomed, WM_USER, 0, 0);
        // Sits between two posts for the doomed window, so dropping those must leave a message in
        // the middle of the queue untouched.
        PostMessageW(survivor.Handle(), WM_USER, 1, 0);
        PostMessageW(doomed, WM_USER, 2, 0);
    }
    MSG msg{};
    EXPECT_FALSE(PeekMessageW(&msg, doomed, 0, 0, PM_NOREMOVE));
    // A message taken out before the window died is dropped by DispatchMessageW.
    const MSG stale{doomed, WM_USER, 0, 0, 0, {0, 0}};
    EXPECT_EQ(DispatchMessageW(&stale), 0);
    win32::PumpPending();
    EXPECT_EQ(doomedGot, 0);
    ASSERT_EQ(survivor.seen.size(), 1u);
    EXPECT_EQ(survivor.seen[0].wParam, 1u);
}

TEST_F(MessageQueueTest, SameThreadSendRunsAtOnceAndReentrantly) {
    int depth = 0;
    int maxDepth = 0;
    TestWindow window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != WM_USER) return DefWindowProcW(h, m, w, l);
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        // Each level sends to itself with w one lower and adds 1 to the answer: w = 4 nests down
        // to 0, which returns 1, and the outermost call returns 5.
        const LRESULT inner = w > 0 ? SendMessageW(h, WM_USER, w - 1, 0) : 0;
        --depth;
        return inner + 1;
    });
    PostMessageW(window.Handle(), WM_USER + 1, 0, 0);  // must stay queued: sends skip the queue
    EXPECT_EQ(SendMessageW(window.Handle(), WM_USER, 4, 0), 5);
    EXPECT_EQ(maxDepth, 5);
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
}

TEST_F(MessageQueueTest, CopyDataIsACopyFreedAfterTheHandler) {
    const char payload[] = "hand-off bytes";
    const COPYDATASTRUCT* seenStruct = nullptr;
    std::string seenBytes;
    ULONG_PTR seenData = 0;
    TestWindow window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != WM_COPYDATA) return DefWindowProcW(h, m, w, l);
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
        // Kept only to compare addresses later. The copy is gone once the handler returns, so the
        // bytes have to be taken out here.
        seenStruct = cds;
        seenData = cds->dwData;
        seenBytes.assign(static_cast<const char*>(cds->lpData), cds->cbData);
        EXPECT_NE(cds->lpData, static_cast<const void*>(payload));
        static_cast<char*>(cds->lpData)[0] = 'X';  // the receiver's copy, not the sender's bytes
        return 1824;
    });
    COPYDATASTRUCT cds{1824, sizeof(payload), const_cast<char*>(payload)};
    EXPECT_EQ(SendMessageW(window.Handle(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1824);
    EXPECT_NE(seenStruct, &cds);
    EXPECT_EQ(seenData, 1824u);
    // sizeof counts the terminating null, so all 15 bytes must arrive, not just the 14 visible
    // characters.
    EXPECT_EQ(seenBytes, std::string(payload, sizeof(payload)));
    EXPECT_EQ(payload[0], 'h');
}

TEST_F(MessageQueueTest, PeekHonoursRemoveFlagAndFilters) {
    RecordingWindow a;
    RecordingWindow b;
    PostMessageW(a.Handle(), WM_USER + 1, 0, 0);
    PostMessageW(b.Handle(), WM_USER + 2, 0, 0);
    PostMessageW(nullptr, WM_USER + 3, 0, 0);  // a thread message
    MSG msg{};
    // Looks at the oldest message without taking it; the same message is still there for
    // GetMessageW at the end.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 1);
    ASSERT_TRUE(PeekMessageW(&msg, b.Handle(), 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_USER + 2);
    // Both filter bounds are inclusive, so equal bounds pick out a single message number.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    // Only WM_USER + 1 is left, just below the range, so nothing matches although the queue is not
    // empty.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_USER + 2, WM_USER + 9, PM_REMOVE));
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER + 1);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, QuitComesAfterPostedMessagesAndCarriesItsCode) {
    RecordingWindow target;
    // Asked for before the post, yet reported after it: quitting waits until no posted message is
    // left.
    PostQuitMessage(3);
    PostMessageW(target.Handle(), WM_USER, 0, 0);
    MSG msg{};
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    // GetMessageW returns FALSE for WM_QUIT but still fills msg, and this uses the quit up, so the
    // peek below finds nothing.
    EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, ThreadMessagesReachTheOwnQueueAndAreNotDispatched) {
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 5, 9, 0));
    MSG msg{};
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(msg.wParam, 9u);
    // With no window handle there is no procedure to call, so the message is simply not handled.
    EXPECT_EQ(DispatchMessageW(&msg), 0);
    EXPECT_FALSE(PostThreadMessageW(0xFFFFFF, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST_F(MessageQueueTest, QueueStatusReportsPostsWithoutTakingThem) {
    // The high word tells what is in the queue now; the low word, which tells what was added since
    // the last call, is shifted away.
    EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE | QS_SENDMESSAGE) >> 16, 0u);
    PostMessageW(nullptr, WM_USER, 0, 0);
    EXPECT_EQ(GetQueueStatus(QS_POSTMESSAGE | QS_SENDMESSAGE) >> 16, QS_POSTMESSAGE);
    MSG msg{};
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, WaitServingSentMessagesLeavesPostsQueued) {
    RecordingWindow target;
    PostMessageW(target.Handle(), WM_USER, 0, 0);
    int calls = 0;
    // The predicate is true on its third call alone, so the wait must keep asking and return as
    // soon as it holds. The post has to stay queued meanwhile.
    EXPECT_TRUE(win32::WaitServingSentMessages([&] { return ++calls == 3; }, 60000));
    EXPECT_TRUE(target.seen.empty());
    // A zero timeout with a condition that never holds returns false instead of blocking.
    EXPECT_FALSE(win32::WaitServingSentMessages([] { return false; }, 0));
    win32::PumpPending();
    EXPECT_EQ(target.seen.size(), 1u);
}
