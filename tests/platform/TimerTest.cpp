/*
 * Verifies timer behaviour against a virtual clock, so that deadlines are exact and no test but
 * the last waits in real time. The fixture's window procedure logs the id and clock time of each
 * WM_TIMER it receives. Advance moves time and delivers messages, AdvanceWithoutPump leaves them
 * queued, and AdvanceBusy lets time pass while the thread is occupied. The final test runs two
 * ticks on the real clock to cover the path through the main context.
 */
#include <gtest/gtest.h>

#include <vector>

#include "IClock.h"
#include "MessagePump.h"
#include "TestWindow.h"
#include "WinUser.h"

using testing_support::DiscardPendingMessages;
using testing_support::ScopedVirtualClock;
using testing_support::TestWindow;

namespace {

class TimerTest : public testing_support::CleanQueueTest {
protected:
    ScopedVirtualClock m_clock;
    std::vector<std::pair<UINT_PTR, ULONGLONG>> m_ticks;  // timer id, clock at delivery
    // Declared last, so it is created after the clock and destroyed first, while the m_ticks
    // vector its procedure writes to still exists.
    TestWindow m_window{[this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_TIMER) m_ticks.emplace_back(w, GetTickCount64());
        return DefWindowProcW(h, m, w, l);
    }};

    std::vector<UINT_PTR> Ids() const {
        std::vector<UINT_PTR> ids;
        for (const auto& t : m_ticks) ids.push_back(t.first);
        return ids;
    }
    // Counts by emptying the queue and posting everything back in the same order. The posting
    // waits until the loop has ended, since a message put back inside it would be fetched again
    // without end.
    size_t QueuedTimers() {
        size_t count = 0;
        std::vector<MSG> kept;
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_TIMER) ++count;
            kept.push_back(msg);
        }
        for (const MSG& m : kept) PostMessageW(m.hwnd, m.message, m.wParam, m.lParam);
        return count;
    }
};

// A timer procedure is a plain function pointer and cannot capture anything, so its count is
// global and the test resets it before use.
int g_procTicks = 0;
void CountingTimerProc(HWND, UINT msg, UINT_PTR, DWORD) {
    if (msg == WM_TIMER) ++g_procTicks;
}

}  // namespace

TEST_F(TimerTest, TimersFireByIdAtTheirDeadlines) {
    const HWND hwnd = m_window.Handle();
    EXPECT_EQ(SetTimer(hwnd, 7, 30, nullptr), 7u);
    EXPECT_EQ(SetTimer(hwnd, 8, 50, nullptr), 8u);
    m_clock->Advance(100);
    // Timer 7 is due at 30, 60 and 90 and timer 8 at 50 and 100, which merges into this order.
    EXPECT_EQ(Ids(), (std::vector<UINT_PTR>{7, 8, 7, 7, 8}));
    ASSERT_EQ(m_ticks.size(), 5u);
    EXPECT_EQ(m_ticks[0].second, 30u);
    EXPECT_EQ(m_ticks[1].second, 50u);
    EXPECT_EQ(m_ticks[4].second, 100u);
    EXPECT_EQ(GetTickCount64(), 100u);
    EXPECT_TRUE(KillTimer(hwnd, 7));
    EXPECT_TRUE(KillTimer(hwnd, 8));
    EXPECT_FALSE(KillTimer(hwnd, 8));
}

TEST_F(TimerTest, LateTicksKeepTheScheduleAndSkipMissedPeriods) {
    SetTimer(m_window.Handle(), 1, 20, nullptr);
    m_clock->Advance(20);
    m_clock->AdvanceBusy(25);  // due at 40, the thread is busy until 45
    m_clock->Advance(15);      // late tick at 45, then 60, not 65
    m_clock->AdvanceBusy(50);  // 80 and 100 pass while busy
    m_clock->Advance(10);      // one late tick at 110, not one per missed period, then 120
    std::vector<ULONGLONG> times;
    for (const auto& t : m_ticks) times.push_back(t.second);
    EXPECT_EQ(times, (std::vector<ULONGLONG>{20, 45, 60, 110, 120}));
}

TEST(TimerScheduleTest, NextDeadlineStaysOnTheScheduleFromTheDueTime) {
    // The result is the first point on the grid of due plus whole periods that lies after now, and
    // at least one period past due. With due 80 and period 20, now 110 gives 120, but now 120
    // gives 140, because a deadline equal to now has already passed. Firing early at 39 for 40
    // still gives 60, not 40 again.
    const struct {
        const char* what;
        uint64_t due;
        uint64_t period;
        uint64_t now;
        uint64_t want;
    } kCases[] = {
        {"on time", 40, 20, 40, 60},
        {"late by less than a period", 40, 20, 45, 60},
        {"a 20 ms timer dispatched 0.8 ms late, in microseconds", 1000000, 20000, 1000800, 1020000},
        {"late by several periods", 80, 20, 110, 120},
        {"late by exactly two periods", 80, 20, 120, 140},
        {"fired early", 40, 20, 39, 60},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(win32::NextPeriodicDeadline(c.due, c.period, c.now), c.want);
    }
}

TEST_F(TimerTest, SettingTheSamePairRestartsIt) {
    const HWND hwnd = m_window.Handle();
    SetTimer(hwnd, 1, 100, nullptr);
    m_clock->Advance(80);
    // Setting the pair again at 80 moves its deadline from 100 to 180, so nothing has fired at 160
    // and the tick comes with the last 20.
    SetTimer(hwnd, 1, 100, nullptr);
    m_clock->Advance(80);
    EXPECT_TRUE(m_ticks.empty());
    m_clock->Advance(20);
    ASSERT_EQ(m_ticks.size(), 1u);
    EXPECT_EQ(m_ticks[0].second, 180u);
}

TEST_F(TimerTest, ShortIntervalsCountAsTenMilliseconds) {
    const HWND hwnd = m_window.Handle();
    // Each of these intervals is raised to 10, so nothing fires after 9 ms and exactly one tick
    // arrives at 10.
    for (UINT elapse : {0u, 1u, 9u}) {
        SCOPED_TRACE(elapse);
        m_ticks.clear();
        SetTimer(hwnd, 2, elapse, nullptr);
        m_clock->Advance(9);
        EXPECT_TRUE(m_ticks.empty());
        m_clock->Advance(1);
        EXPECT_EQ(m_ticks.size(), 1u);
        KillTimer(hwnd, 2);
    }
}

TEST_F(TimerTest, OnlyOneTimerMessagePerPairIsQueued) {
    const HWND hwnd = m_window.Handle();
    SetTimer(hwnd, 1, 10, nullptr);
    SetTimer(hwnd, 2, 10, nullptr);
    // Ten periods pass for each timer, yet a pair with a message already waiting adds no other:
    // two are queued, not twenty.
    m_clock->AdvanceWithoutPump(100);
    EXPECT_EQ(QueuedTimers(), 2u);
    // Works on the messages that QueuedTimers has just posted back.
    win32::PumpPending();
    EXPECT_EQ(Ids(), (std::vector<UINT_PTR>{1, 2}));
}

TEST_F(TimerTest, KillRemovesTheQueuedTimerMessage) {
    const HWND hwnd = m_window.Handle();
    SetTimer(hwnd, 1, 10, nullptr);
    SetTimer(hwnd, 2, 10, nullptr);
    m_clock->AdvanceWithoutPump(10);
    // Both messages are already queued at this point, so stopping the timer is not enough; its
    // waiting message has to go too.
    EXPECT_TRUE(KillTimer(hwnd, 1));
    win32::PumpPending();
    EXPECT_EQ(Ids(), (std::vector<UINT_PTR>{2}));
    m_clock->Advance(50);
    // Timer 2 keeps running, so more entries are expected; none of them may come from timer 1.
    for (UINT_PTR id : Ids()) EXPECT_EQ(id, 2u);
}

TEST_F(TimerTest, DestroyingTheWindowKillsItsTimers) {
    int ticks = 0;
    HWND hwnd = nullptr;
    {
        TestWindow window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_TIMER) ++ticks;
            return DefWindowProcW(h, m, w, l);
        });
        hwnd = window.Handle();
        SetTimer(hwnd, 1, 10, nullptr);
        // Leaves a tick in the queue just before the window is destroyed, so the queued message
        // must vanish along with the timer.
        m_clock->AdvanceWithoutPump(10);
    }
    m_clock->Advance(100);
    EXPECT_EQ(ticks, 0);
    EXPECT_FALSE(KillTimer(hwnd, 1));
    EXPECT_EQ(SetTimer(hwnd, 1, 10, nullptr), 0u);
    // A null window does not create a thread timer here: the result is 0, as for a destroyed
    // window.
    EXPECT_EQ(SetTimer(nullptr, 1, 10, nullptr), 0u);
}

TEST_F(TimerTest, TimerProcRunsInsteadOfTheWindowProcedure) {
    g_procTicks = 0;
    SetTimer(m_window.Handle(), 4, 25, CountingTimerProc);
    m_clock->Advance(50);
    // A period of 25 fits twice into 50, and each tick goes to the procedure alone, which leaves
    // the window's log empty.
    EXPECT_EQ(g_procTicks, 2);
    EXPECT_TRUE(m_ticks.empty());
    // A WM_TIMER whose lParam is not the registered procedure is not called.
    const MSG forged{m_window.Handle(), WM_TIMER, 4, 0x1234, 0, {0, 0}};
    EXPECT_EQ(DispatchMessageW(&forged), 0);
    KillTimer(m_window.Handle(), 4);
}

TEST_F(TimerTest, IdleGetMessageJumpsToTheNextDeadline) {
    SetTimer(m_window.Handle(), 3, 5000, nullptr);
    MSG msg{};
    // Nothing advances the clock by hand. With an empty queue, GetMessageW itself moves virtual
    // time to the next deadline and returns that timer's message.
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_TIMER);
    EXPECT_EQ(msg.wParam, 3u);
    EXPECT_EQ(msg.time, 5000u);
    EXPECT_EQ(GetTickCount(), 5000u);
}

TEST_F(TimerTest, IdleGetMessageWithoutTimersReportsAStall) {
    int stalls = 0;
    // With no timer there is no deadline to jump to, so the wait could not end by itself. The
    // handler runs once, and its post to the thread queue is what GetMessageW then returns.
    m_clock->SetStallHandler([&] {
        ++stalls;
        PostMessageW(nullptr, WM_USER, 0, 0);  // lets the GetMessageW below return
    }, 100);
    MSG msg{};
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_USER);
    EXPECT_EQ(stalls, 1);
}

TEST_F(TimerTest, SleepMovesVirtualTimeWithoutPumping) {
    SetTimer(m_window.Handle(), 1, 100, nullptr);
    Sleep(250);
    EXPECT_EQ(GetTickCount64(), 250u);
    EXPECT_TRUE(m_ticks.empty());
    // The deadlines at 100 and 200 both passed during the sleep, but only one message waits.
    EXPECT_EQ(QueuedTimers(), 1u);
}

TEST(RealClockTimerTest, TimerPostsThroughTheThreadsMainContext) {
    // This test does not use the TimerTest fixture, so it drops leftover messages itself.
    DiscardPendingMessages();
    int ticks = 0;
    TestWindow window([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_TIMER && w == 9) ++ticks;
        return DefWindowProcW(h, m, w, l);
    });
    ASSERT_EQ(SetTimer(window.Handle(), 9, 10, nullptr), 9u);
    // The wait below is real. The watchdog check afterwards shows that the ticks ended the loop
    // and not the time limit.
    testing_support::LoopWatchdog watchdog;
    // The tick count is tested before each GetMessageW, so the loop ends at exactly two ticks and
    // does not wait for a third.
    MSG msg{};
    while (ticks < 2 && GetMessageW(&msg, nullptr, 0, 0)) DispatchMessageW(&msg);
    EXPECT_FALSE(watchdog.Fired());
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(KillTimer(window.Handle(), 9));
}
