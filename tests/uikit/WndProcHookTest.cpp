/*
 * Checks handlers hooked around a window's own procedure: each WndProcHook handle brings one
 * handler to run before it and one to run after it. The window and the handlers write to one
 * shared log, so a test can compare both the answer to a sent message and the order of the calls.
 * A before handler passes the message on with 1 and swallows it with 0, and the last one to run
 * decides whether the window's own procedure is reached. Other tests cover detaching, refused
 * attachments and a handler that detaches itself in the middle of a message.
 */
#include "WndProcHook.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestWindow.h"

using testing_support::TestWindow;

namespace {

using Log = std::vector<std::wstring>;

// Taken from the range for private messages, so ordinary system traffic to the window does not
// reach the log.
constexpr UINT kProbe = WM_USER + 5;
// Differs from the answers the handlers give here (0, 1, 2, 7 and 9), so the result shows who
// produced it.
constexpr LRESULT kOwnAnswer = 42;

class WndProcHookTest : public ::testing::Test {
protected:
    // The window's own procedure logs and answers kOwnAnswer to kProbe.
    WndProcHookTest()
        : m_window([this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
              // Messages sent while the window is being created already come through here and need
              // the default handling.
              if (m != kProbe) return DefWindowProcW(h, m, w, l);
              m_log.push_back(L"own");
              return kOwnAnswer;
          }) {}

    // A handler that logs `name` and answers `answer`.
    WndProcHandler Handler(std::wstring name, LRESULT answer) {
        // The answer is returned for each message, not just kProbe; only the logging is filtered.
        // The lambda keeps the fixture's address, so hooks must be gone before the fixture is.
        return [this, name, answer](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
            if (m == kProbe) m_log.push_back(name);
            return answer;
        };
    }

    // Sending to a window of the same thread runs the whole chain before returning, so the log is
    // complete when the result is read.
    LRESULT Probe() { return SendMessageW(m_window.Handle(), kProbe, 0, 0); }

    // Declared before the window, whose procedure writes to it, and so destroyed after it.
    Log m_log;
    TestWindow m_window;
};

}  // namespace

TEST_F(WndProcHookTest, HandlersRunInHandleOrderAroundTheWindowsProcedure) {
    // In the second case b1 passes on and b2, being last, answers 2: "own" is missing from the log
    // and 2 is the result. In the third, b1's 0 skips b2 and the window, yet both after handlers
    // run. In the fourth, b1's 7 is neither a stop nor the result, because b2's 1 decides.
    const struct {
        const char* name;
        LRESULT first;
        LRESULT second;
        LRESULT want;
        Log log;
    } kCases[] = {
        {"both pass on", 1, 1, kOwnAnswer, {L"b1", L"b2", L"own", L"a1", L"a2"}},
        {"the last answers 2: the window does not run", 1, 2, 2, {L"b1", L"b2", L"a1", L"a2"}},
        {"the first answers 0: swallowed, the second never runs", 0, 1, 0, {L"b1", L"a1", L"a2"}},
        {"an answer other than 1 before the last does not count", 7, 1, kOwnAnswer,
         {L"b1", L"b2", L"own", L"a1", L"a2"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        m_log.clear();
        // Local to each pass, so the destructors detach both hooks before the next case attaches
        // its own.
        WndProcHook first;
        WndProcHook second;
        // Attached in reverse: the order is the handles', not the attaching.
        ASSERT_EQ(AttachWndProcHook(second, m_window.Handle(), Handler(L"b2", c.second), Handler(L"a2", 1)), 0);
        ASSERT_EQ(AttachWndProcHook(first, m_window.Handle(), Handler(L"b1", c.first), Handler(L"a1", 1)), 0);
        EXPECT_EQ(Probe(), c.want);
        EXPECT_EQ(m_log, c.log);
    }
}

TEST_F(WndProcHookTest, AnAfterHandlerAnswering0StopsTheLaterOnesWithoutChangingTheResult) {
    WndProcHook first;
    WndProcHook second;
    AttachWndProcHook(first, m_window.Handle(), Handler(L"b1", 1), Handler(L"a1", 0));
    AttachWndProcHook(second, m_window.Handle(), Handler(L"b2", 1), Handler(L"a2", 9));
    // Neither a1's 0 nor the 9 that a2 would give reaches the sender: after handlers can cut their
    // own sequence short, but the window's 42 stands.
    EXPECT_EQ(Probe(), kOwnAnswer);
    EXPECT_EQ(m_log, (Log{L"b1", L"b2", L"own", L"a1"}));
}

TEST_F(WndProcHookTest, TheLastDetachRestoresTheProcedureAndALaterAttachHooksAgain) {
    // Read before the first attach, as the value the last detach has to put back.
    const LONG_PTR own = GetWindowLongPtrW(m_window.Handle(), GWLP_WNDPROC);
    const auto hooked = reinterpret_cast<LONG_PTR>(&HookedWndProc);
    // Held by pointer so that the test can run the destructor while the second hook is still
    // attached.
    auto first = std::make_unique<WndProcHook>();
    WndProcHook second;
    AttachWndProcHook(*first, m_window.Handle(), Handler(L"b1", 1), Handler(L"a1", 1));
    AttachWndProcHook(second, m_window.Handle(), Handler(L"b2", 1), Handler(L"a2", 1));
    EXPECT_EQ(GetWindowLongPtrW(m_window.Handle(), GWLP_WNDPROC), hooked);

    first.reset();  // the destructor detaches
    // The second hook still needs the replaced procedure, so removing the first one must not
    // restore the original yet.
    EXPECT_EQ(GetWindowLongPtrW(m_window.Handle(), GWLP_WNDPROC), hooked);
    Probe();
    EXPECT_EQ(m_log, (Log{L"b2", L"own", L"a2"}));

    DetachWndProcHook(second);
    EXPECT_EQ(second.GetHwnd(), nullptr);
    EXPECT_EQ(GetWindowLongPtrW(m_window.Handle(), GWLP_WNDPROC), own);
    DetachWndProcHook(second);  // not attached: nothing happens
    m_log.clear();
    EXPECT_EQ(Probe(), kOwnAnswer);
    EXPECT_EQ(m_log, (Log{L"own"}));

    // The same handle can be used again once it has been detached.
    ASSERT_EQ(AttachWndProcHook(second, m_window.Handle(), Handler(L"again", 1), nullptr), 0);
    EXPECT_EQ(GetWindowLongPtrW(m_window.Handle(), GWLP_WNDPROC), hooked);
    m_log.clear();
    EXPECT_EQ(Probe(), kOwnAnswer);
    EXPECT_EQ(m_log, (Log{L"again", L"own"}));  // an empty handler passes on
}

TEST_F(WndProcHookTest, ADeadWindowOrABusyHandleIsRefusedAndChangesNothing) {
    HWND dead = nullptr;
    {
        // The inner scope destroys the window, leaving a handle value that no longer names one.
        TestWindow gone;
        dead = gone.Handle();
    }
    WndProcHook handle;
    EXPECT_EQ(AttachWndProcHook(handle, dead, Handler(L"dead", 1), nullptr), -1);
    EXPECT_EQ(handle.GetHwnd(), nullptr);

    ASSERT_EQ(AttachWndProcHook(handle, m_window.Handle(), Handler(L"kept", 1), nullptr), 0);
    TestWindow other;
    // A handle that is in use is refused both for another window and for the one it is already on.
    // The checks below confirm that the first attachment survives and that the other window keeps
    // its procedure.
    EXPECT_EQ(AttachWndProcHook(handle, other.Handle(), Handler(L"refused", 1), nullptr), -1);
    EXPECT_EQ(AttachWndProcHook(handle, m_window.Handle(), Handler(L"refused", 1), nullptr), -1);
    EXPECT_EQ(handle.GetHwnd(), m_window.Handle());
    EXPECT_NE(GetWindowLongPtrW(other.Handle(), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&HookedWndProc));
    Probe();
    EXPECT_EQ(m_log, (Log{L"kept", L"own"}));
}

TEST_F(WndProcHookTest, AHandlerMayDetachItselfWhileTheMessageRuns) {
    WndProcHook handle;
    AttachWndProcHook(
        handle, m_window.Handle(),
        [&](HWND, UINT m, WPARAM, LPARAM) -> LRESULT {
            // Limited to the probe, since an earlier message would otherwise remove the hook
            // before the test begins.
            if (m == kProbe) DetachWndProcHook(handle);
            return 1;
        },
        Handler(L"after", 1));
    // The before handler removes its own hook and still returns 1, so the window runs, and so does
    // the after handler of the hook just removed. The detachment shows only from the next message
    // on.
    EXPECT_EQ(Probe(), kOwnAnswer);
    EXPECT_EQ(m_log, (Log{L"own", L"after"}));  // this message still finishes as it began
    m_log.clear();
    Probe();
    EXPECT_EQ(m_log, (Log{L"own"}));
}
