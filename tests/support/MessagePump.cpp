/*
 * Drives a test thread's message queue by polling with a real-time limit, and bounds blocking
 * loops with a helper thread that posts a quit unless its owner is destroyed first.
 */
#include "MessagePump.h"

#include <chrono>

#include <glib.h>

#include "IClock.h"

namespace testing_support {

ScopedVirtualClock::ScopedVirtualClock() : m_clock(std::make_shared<win32::VirtualClock>()) {
    win32::SetClock(m_clock);
}

ScopedVirtualClock::~ScopedVirtualClock() { win32::SetClock(nullptr); }

void DiscardPendingMessages() {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

bool PumpUntil(const std::function<bool()>& done, int seconds) {
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(seconds) * G_USEC_PER_SEC;
    while (!done()) {
        // Checked after done(), so a condition that already holds succeeds even with zero seconds.
        if (g_get_monotonic_time() > deadline) return false;
        MSG msg;
        bool any = false;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&msg);
            any = true;
        }
        if (!any) g_usleep(2000);
    }
    return true;
}

LoopWatchdog::LoopWatchdog(int seconds) {
    // Taken here because inside the lambda it would name the watchdog's own thread.
    const DWORD target = GetCurrentThreadId();
    m_thread = std::thread([this, target, seconds] {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_cond.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_done; })) return;
        // Set before the post, so a loop ended by this quit already sees Fired() as true.
        m_fired = true;
        PostThreadMessageW(target, WM_QUIT, 0, 0);
    });
}

LoopWatchdog::~LoopWatchdog() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Changed under the mutex so the wake-up cannot slip between the waiter's check and its
        // sleep.
        m_done = true;
    }
    m_cond.notify_all();
    m_thread.join();
}

}  // namespace testing_support
