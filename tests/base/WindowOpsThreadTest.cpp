/*
 * Checks the window operations across threads, in real time and with no virtual clock. One test
 * takes the foreground from a window owned by a helper thread; the other waits for a window that a
 * second thread is still creating. Both helpers keep their window alive until an atomic flag
 * releases them, and are then joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "MessagePump.h"
#include "TestWindow.h"
#include "WindowOps.h"

using testing_support::TestWindow;

namespace {

// A thread that owns a foreground window and waits (serving sends) until released.
class ForegroundThread {
public:
    // Returns only once the handle is published, so callers find the window already created and
    // its foreground request made.
    ForegroundThread() {
        m_thread = std::thread([this] {
            TestWindow window({}, L"WindowOps Foreground");
            SetForegroundWindow(window.Handle());
            // Stored after SetForegroundWindow, because this store is what lets the constructor
            // return.
            m_hwnd = window.Handle();
            win32::WaitServingSentMessages([this] { return m_release.load(); }, testing_support::kDeadlockGuardMs);
        });
        while (m_hwnd.load() == nullptr) std::this_thread::yield();
    }
    ~ForegroundThread() {
        // Must come before the join, or the join would last until the deadlock guard expires.
        m_release = true;
        m_thread.join();
    }
    HWND Handle() const { return m_hwnd; }

private:
    std::atomic<HWND> m_hwnd{nullptr};
    std::atomic<bool> m_release{false};
    std::thread m_thread;
};

}  // namespace

TEST(WindowOpsThreadTest, BringWindowToFrontTakesTheForegroundFromAnotherThread) {
    ForegroundThread other;
    ASSERT_EQ(GetForegroundWindow(), other.Handle());
    TestWindow mine;
    EXPECT_EQ(BringWindowToFront(mine.Handle()), TRUE);
    EXPECT_EQ(GetForegroundWindow(), mine.Handle());
    // The input attachment made for the switch is undone.
    const DWORD otherThread = GetWindowThreadProcessId(other.Handle(), nullptr);
    // Detaching fails when the two threads are not attached, so FALSE here shows that nothing was
    // left behind.
    EXPECT_FALSE(AttachThreadInput(GetCurrentThreadId(), otherThread, FALSE));
}

TEST(WindowOpsThreadTest, WaitForWindowFindsAWindowAnotherThreadCreates) {
    std::atomic<HWND> created{nullptr};
    std::atomic<bool> release{false};
    std::thread maker([&] {
        TestWindow window({}, L"WindowOps Late");
        created = window.Handle();
        while (!release.load()) std::this_thread::yield();
    });
    const HWND found = WaitForWindow(L"", L"WindowOps Late", testing_support::kDeadlockGuardMs);
    // Release and join come before the checks: the window can be found before its handle is stored
    // in created, and a joinable std::thread must not be destroyed.
    release = true;
    maker.join();
    EXPECT_NE(found, nullptr);
    EXPECT_EQ(found, created.load());
}
