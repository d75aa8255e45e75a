/*
 * Checks finding, restoring and activating top-level windows against real TestWindow objects. The
 * waiting tests run on the fixture's virtual clock, so a timeout is measured exactly and costs no
 * real time. The foreground tests first put the window or its rival into a known state, then
 * compare both the returned BOOL and what the system reports afterwards.
 */
#include "WindowOps.h"

#include <gtest/gtest.h>

#include <vector>

#include "MessagePump.h"
#include "TestWindow.h"

using testing_support::ScopedVirtualClock;
using testing_support::TestWindow;

namespace {

class WindowOpsTest : public testing_support::CleanQueueTest {
protected:
    ScopedVirtualClock m_clock;  // WaitForWindow's sleeps move virtual time only
};

}  // namespace

TEST_F(WindowOpsTest, WaitForWindowWithTimeoutZeroStillLooksOnce) {
    TestWindow window({}, L"WindowOps Zero");
    const ULONGLONG before = GetTickCount64();
    EXPECT_EQ(WaitForWindow(L"", L"WindowOps Zero", 0), window.Handle());
    EXPECT_EQ(WaitForWindow(L"", L"WindowOps Missing", 0), nullptr);
    EXPECT_EQ(GetTickCount64(), before);  // no sleep between
}

TEST_F(WindowOpsTest, WaitForWindowMatchesEmptyNamesAsAny) {
    TestWindow window({}, L"WindowOps Any");
    const struct {
        const wchar_t* cls;
        const wchar_t* title;
        bool found;
    } kCases[] = {
        {TestWindow::kClassName, L"WindowOps Any", true},
        {TestWindow::kClassName, L"", true},
        {L"", L"WindowOps Any", true},
        {L"NoSuchClass", L"", false},
        {TestWindow::kClassName, L"Other title", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.title);
        // Timeout 0 makes this a single look, so the rows that match nothing return at once.
        const HWND found = WaitForWindow(c.cls, c.title, 0);
        EXPECT_EQ(found != nullptr, c.found);
    }
}

TEST_F(WindowOpsTest, WaitForWindowGivesUpWhenTheTickCountShowsTheTimeout) {
    const struct {
        ULONGLONG start;  // virtual tick count when the wait begins
        // In the second row the low 32 bits reach zero 51 ms into the wait, leaving 199 ms to run
        // after the wrap.
        DWORD timeout;
    } kCases[] = {
        {0, 250},
        {0xFFFFFFFFull - 50, 250},  // the 32-bit count wraps during the wait
        {0, 100},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.start);
        // The clock only moves forward, so start is a lower bound: the last row begins where the
        // wrapped wait ended. The test also keeps the unsigned subtraction from going below zero.
        if (GetTickCount64() < c.start) m_clock->AdvanceWithoutPump(c.start - GetTickCount64());
        const ULONGLONG before = GetTickCount64();
        EXPECT_EQ(WaitForWindow(L"", L"WindowOps Never", c.timeout), nullptr);
        const ULONGLONG waited = GetTickCount64() - before;
        EXPECT_GE(waited, c.timeout);
        // Polling may overshoot, but by less than 100 ms: a 250 ms timeout must end within 250 to
        // 349.
        EXPECT_LT(waited, c.timeout + 100u);
    }
}

TEST_F(WindowOpsTest, BringWindowToFrontRestoresAMinimisedWindow) {
    // Declared before the window so that it outlives it; the handler writes here through a
    // reference.
    std::vector<WPARAM> commands;
    TestWindow window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_SYSCOMMAND) commands.push_back(w);
        // Everything still reaches the default procedure, which is what carries out SC_RESTORE.
        return DefWindowProcW(h, m, w, l);
    });
    const HWND hwnd = window.Handle();
    ShowWindow(hwnd, SW_MINIMIZE);
    EXPECT_EQ(BringWindowToFront(hwnd), TRUE);
    EXPECT_EQ(commands, (std::vector<WPARAM>{SC_RESTORE}));
    EXPECT_FALSE(IsIconic(hwnd));
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(GetForegroundWindow(), hwnd);

    // A hidden window that is not minimised is only shown.
    ShowWindow(hwnd, SW_HIDE);
    // Drops the SC_RESTORE recorded above, so the emptiness check below covers the second call
    // alone.
    commands.clear();
    TestWindow other;
    // Moves the foreground away first; otherwise the final check could pass on the earlier
    // activation.
    SetForegroundWindow(other.Handle());
    EXPECT_EQ(BringWindowToFront(hwnd), TRUE);
    EXPECT_TRUE(commands.empty());
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(GetForegroundWindow(), hwnd);
}

TEST_F(WindowOpsTest, ActivateWindowKeepsPlaceAndSize) {
    TestWindow window;
    const HWND hwnd = window.Handle();
    SetWindowPos(hwnd, nullptr, 10, 20, 300, 200, SWP_NOZORDER);
    EXPECT_EQ(ActivateWindow(hwnd), TRUE);
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.left, 10);
    EXPECT_EQ(rc.top, 20);
    // GetWindowRect gives edges, not sizes: 10 + 300 = 310 and 20 + 200 = 220.
    EXPECT_EQ(rc.right, 310);
    EXPECT_EQ(rc.bottom, 220);
    EXPECT_EQ(GetForegroundWindow(), hwnd);
}

TEST_F(WindowOpsTest, DeadWindowsAreNotBroughtToFront) {
    TestWindow current;
    SetForegroundWindow(current.Handle());
    HWND dead = nullptr;
    {
        TestWindow window;
        // Only the handle value leaves the block; its window ends with the block.
        dead = window.Handle();
    }
    EXPECT_EQ(BringWindowToFront(dead), FALSE);
    EXPECT_EQ(ActivateWindow(dead), FALSE);
    EXPECT_EQ(GetForegroundWindow(), current.Handle());
}
