/*
 * Runs real message loops on the test's thread and checks how filters, quitting and nesting
 * behave. Messages posted to a test window drive each scenario: the loop offers a message to its
 * filters, then dispatches it to the window's handler, which may post the next step, quit a loop
 * or run another one inside itself. Filters and handler write to one log, so its order shows the
 * path taken. Where a watchdog guards a run, it must not have fired, so that the result is known
 * to come from the loop.
 */
#include "SMessageLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MessagePump.h"
#include "TestWindow.h"

using SOUI::IMessageFilter;
using SOUI::SMessageLoop;
using testing_support::LoopWatchdog;
using testing_support::TestWindow;

namespace {

using SMessageLoopTest = testing_support::CleanQueueTest;

constexpr UINT kStep = WM_USER + 100;
constexpr UINT kEnd = WM_USER + 101;

// A filter that logs its name and eats what its predicate says.
class NamedFilter : public IMessageFilter {
public:
    NamedFilter(std::wstring name, std::vector<std::wstring>* log) : m_name(std::move(name)), m_log(log) {}
    std::function<bool(MSG*)> eat = [](MSG*) { return false; };
    std::function<void()> onCall = [] {};
    BOOL PreTranslateMessage(MSG* pMsg) override {
        // Other messages pass unlogged, so whatever else is in the queue cannot disturb the
        // expected log.
        if (pMsg->message != kStep) return FALSE;
        m_log->push_back(m_name);
        onCall();
        return eat(pMsg) ? TRUE : FALSE;
    }

private:
    std::wstring m_name;
    // Not owned, and shared with the other filters and the window handler; it must outlive the
    // filter.
    std::vector<std::wstring>* m_log;
};

}  // namespace

TEST_F(SMessageLoopTest, FiltersRunInOrderAndOneMayEatOrRemoveItself) {
    std::vector<std::wstring> log;
    SMessageLoop loop;
    NamedFilter a(L"a", &log);
    NamedFilter b(L"b", &log);
    NamedFilter c(L"c", &log);
    EXPECT_TRUE(loop.AddMessageFilter(&a));
    EXPECT_TRUE(loop.AddMessageFilter(&b));
    EXPECT_TRUE(loop.AddMessageFilter(&c));
    EXPECT_FALSE(loop.AddMessageFilter(&b));
    // The filter is removed while the loop is still going through its list, and c must
    // nevertheless be asked about the same message.
    b.onCall = [&] { loop.RemoveMessageFilter(&b); };  // asked once, then gone
    c.eat = [](MSG* m) { return m->wParam == 2; };

    TestWindow window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == kStep) log.push_back(L"dispatch " + std::to_wstring(w));
        if (m == kEnd) loop.Quit(5);
        return DefWindowProcW(h, m, w, l);
    });
    for (WPARAM i = 1; i <= 3; ++i) PostMessageW(window.Handle(), kStep, i, 0);
    PostMessageW(window.Handle(), kEnd, 0, 0);
    LoopWatchdog watchdog;
    EXPECT_EQ(loop.Run(), 5);
    EXPECT_FALSE(watchdog.Fired());
    // Message 1 passes a, b and c and is dispatched. From message 2 on b is gone; c eats that one,
    // so there is no "dispatch 2", and message 3 goes through.
    EXPECT_EQ(log, (std::vector<std::wstring>{L"a", L"b", L"c", L"dispatch 1", L"a", L"c", L"a", L"c", L"dispatch 3"}));
    EXPECT_FALSE(loop.RemoveMessageFilter(&b));
}

TEST_F(SMessageLoopTest, AFilterRemovedByAnEarlierOneIsNotAsked) {
    std::vector<std::wstring> log;
    SMessageLoop loop;
    NamedFilter a(L"a", &log);
    NamedFilter b(L"b", &log);
    loop.AddMessageFilter(&a);
    loop.AddMessageFilter(&b);
    // When a returns, b is no longer registered, so the loop may not work from a list it took
    // before the call.
    a.onCall = [&] { loop.RemoveMessageFilter(&b); };
    MSG msg{nullptr, kStep, 0, 0, 0, {0, 0}};
    EXPECT_FALSE(loop.PreTranslateMessage(&msg));
    EXPECT_EQ(log, (std::vector<std::wstring>{L"a"}));
}

TEST_F(SMessageLoopTest, QuitEndsOnlyItsOwnLoopAndLoopsStack) {
    std::vector<std::wstring> log;
    SMessageLoop outer;
    SMessageLoop inner;
    EXPECT_EQ(SMessageLoop::GetCurrent(), nullptr);
    TestWindow window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != kStep) return DefWindowProcW(h, m, w, l);
        if (w == 1) {
            EXPECT_EQ(SMessageLoop::GetCurrent(), &outer);
            PostMessageW(h, kStep, 2, 0);
            // Runs inside the outer loop's dispatch, so the outer loop stands still until step 3
            // quits the inner one with 8. Step 2 has already marked the outer loop by then, which
            // is why step 4, posted afterwards, must not be dispatched.
            log.push_back(L"inner " + std::to_wstring(inner.Run()));
            EXPECT_EQ(SMessageLoop::GetCurrent(), &outer);
            log.push_back(L"outer still running");
            PostMessageW(h, kStep, 4, 0);
        }
        if (w == 2) {
            EXPECT_EQ(SMessageLoop::GetCurrent(), &inner);
            outer.Quit(9);  // marks the outer loop only: the inner one goes on
            PostMessageW(h, kStep, 3, 0);
        }
        if (w == 3) inner.Quit(8);
        if (w == 4) log.push_back(L"never");
        return 0;
    });
    PostMessageW(window.Handle(), kStep, 1, 0);
    LoopWatchdog watchdog;
    EXPECT_EQ(outer.Run(), 9);
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(log, (std::vector<std::wstring>{L"inner 8", L"outer still running"}));
    EXPECT_EQ(SMessageLoop::GetCurrent(), nullptr);
}

TEST_F(SMessageLoopTest, QuitMessageEndsTheNestedLoopAndReachesTheOuterOne) {
    SMessageLoop outer;
    SMessageLoop inner;
    int innerResult = -1;
    bool afterInner = false;
    TestWindow window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m != kStep) return DefWindowProcW(h, m, w, l);
        if (w == 1) {
            PostMessageW(h, kStep, 2, 0);
            innerResult = inner.Run();
            afterInner = true;
        }
        // WM_QUIT belongs to the thread and not to one loop. The inner loop takes it from the
        // queue first and has to pass it on, so both runs return 42.
        if (w == 2) PostQuitMessage(42);
        return 0;
    });
    PostMessageW(window.Handle(), kStep, 1, 0);
    LoopWatchdog watchdog;
    EXPECT_EQ(outer.Run(), 42);
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(innerResult, 42);
    EXPECT_TRUE(afterInner);
    MSG msg{};
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));  // the outermost loop does not re-post
}

TEST_F(SMessageLoopTest, QuitBeforeRunEndsTheNextRunAtOnce) {
    SMessageLoop loop;
    // The request is remembered though no loop is running, and the first Run uses it up: the
    // second returns 1 from the quit message, not 3 again.
    loop.Quit(3);
    EXPECT_FALSE(loop.IsRunning());
    EXPECT_EQ(loop.Run(), 3);
    PostMessageW(nullptr, WM_USER, 0, 0);  // the loop can run again afterwards
    PostQuitMessage(1);
    EXPECT_EQ(loop.Run(), 1);
}
