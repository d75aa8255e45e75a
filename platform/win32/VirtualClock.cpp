/*
 * Keeps a simulated tick count and a table of periodic timers under one mutex. Every move of time
 * except AdvanceBusy goes through AdvanceTo, which calls FireNext until no timer is due by the
 * target and then covers the remaining distance. WaitIdle links this to the message loop: after a
 * quiet spell it jumps to the nearest deadline, or counts towards a stall when no timer is armed.
 */
#include "VirtualClock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "ThreadQueue.h"
#include "WinUser.h"

namespace win32 {

namespace {

constexpr DWORD kIdleJumpMs = 20;

// Real time an idle GetMessageW of this thread has waited with no deadline to jump to.
thread_local DWORD t_idleWithoutDeadlineMs = 0;

}  // namespace

void PumpPending() {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // PeekMessageW has already removed the message, so it is posted again with its exit code
        // for the caller's own loop to find.
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

ULONGLONG VirtualClock::Now() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_now;
}

// The first firing is one full period away. Tokens start at 1 and only grow, so 0 is never handed
// out and a lower token means an earlier arming.
uint64_t VirtualClock::Arm(_GMainContext* /*context*/, UINT periodMs, std::function<void()> fire) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint64_t token = m_next++;
    m_timers.emplace(token, Timer{m_now + periodMs, periodMs, std::make_shared<std::function<void()>>(std::move(fire))});
    return token;
}

void VirtualClock::Disarm(uint64_t token) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timers.erase(token);
}

size_t VirtualClock::ArmedTimers() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timers.size();
}

bool VirtualClock::NextDeadline(ULONGLONG* due) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_timers.empty()) return false;
    ULONGLONG best = ~0ULL;
    for (const auto& [token, timer] : m_timers) best = std::min(best, timer.due);
    *due = best;
    return true;
}

bool VirtualClock::FireNext(ULONGLONG until) {
    // Shared ownership keeps the callable alive while it runs unlocked, even if it disarms its own
    // timer.
    std::shared_ptr<std::function<void()>> fire;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
            // Ties go to the timer armed first (the lowest token).
            if (it->second.due <= until && (next == m_timers.end() || it->second.due < next->second.due)) next = it;
        }
        if (next == m_timers.end()) return false;
        // After AdvanceBusy a deadline may already be past: with the time at 100 and a timer due
        // at 50, the clock stays at 100 instead of going back.
        m_now = std::max(m_now, next->second.due);
        // Re-armed before the callback runs, so a Disarm made inside the callback removes the
        // timer for good.
        next->second.due = NextPeriodicDeadline(next->second.due, next->second.period, m_now);
        fire = next->second.fire;
    }
    (*fire)();
    return true;
}

void VirtualClock::AdvanceTo(ULONGLONG target, bool pump) {
    // Each pass searches the table afresh, so timers armed by a callback or a pumped message also
    // fire if due by the target.
    while (FireNext(target)) {
        if (pump) PumpPending();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_now = std::max(m_now, target);
}

void VirtualClock::Advance(ULONGLONG ms) { AdvanceTo(Now() + ms, true); }

void VirtualClock::AdvanceWithoutPump(ULONGLONG ms) { AdvanceTo(Now() + ms, false); }

void VirtualClock::AdvanceBusy(ULONGLONG ms) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_now += ms;
}

// Due timers fire, but their messages stay queued, since a sleeping thread dispatches nothing.
void VirtualClock::Sleep(DWORD ms) {
    AdvanceTo(Now() + ms, false);
    // Let the threads this one waits for make progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// An empty handler brings back the default of printing and aborting.
void VirtualClock::SetStallHandler(StallHandler handler, DWORD limitMs) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stall = std::move(handler);
    m_stallLimitMs = limitMs;
}

void VirtualClock::WaitIdle(_GMainContext* /*context*/) {
    const auto queue = ThreadQueue::ForCurrentThread();
    if (!queue->IterateFor(kIdleJumpMs)) {
        t_idleWithoutDeadlineMs = 0;
        return;
    }
    ULONGLONG due = 0;
    if (NextDeadline(&due)) {
        t_idleWithoutDeadlineMs = 0;
        // No pump here: the messages are left for the waiting GetMessageW to return.
        AdvanceTo(due, false);
        return;
    }
    // Each quiet round adds 20, so the default limit of 10000 is reached on the 500th in a row.
    t_idleWithoutDeadlineMs += kIdleJumpMs;
    StallHandler stall;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (t_idleWithoutDeadlineMs < m_stallLimitMs) return;
        // Copied so that it runs without the lock and may itself call the clock.
        stall = m_stall;
    }
    t_idleWithoutDeadlineMs = 0;
    if (stall) {
        stall();
        return;
    }
    std::fprintf(stderr, "VirtualClock: GetMessageW idle with no timer to wait for\n");
    std::abort();
}

}  // namespace win32
