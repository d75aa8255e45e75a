#pragma once
// Message-loop fixtures for tests: a virtual clock installed for one scope, discarding what a
// test left in its thread's queue, and a watchdog that ends a hung loop.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "VirtualClock.h"
#include "WinUser.h"

namespace testing_support {

// Installs a VirtualClock for its lifetime; the real clock comes back afterwards.
class ScopedVirtualClock {
public:
    ScopedVirtualClock();
    ~ScopedVirtualClock();
    win32::VirtualClock& operator*() const { return *m_clock; }
    win32::VirtualClock* operator->() const { return m_clock.get(); }

private:
    std::shared_ptr<win32::VirtualClock> m_clock;
};

// Removes every posted message and a pending quit from the calling thread's queue.
void DiscardPendingMessages();

// Dispatches the calling thread's messages (GTK's events come through its context) until
// `done` holds or `seconds` of real time passed; false on time-out. For tests with a display.
bool PumpUntil(const std::function<bool()>& done, int seconds = 5);

// A fixture whose tests start and end with an empty queue on the test thread.
class CleanQueueTest : public ::testing::Test {
protected:
    void SetUp() override { DiscardPendingMessages(); }
    void TearDown() override { DiscardPendingMessages(); }
};

// Posts WM_QUIT to the thread that made it when not disarmed within `seconds` (a deadlock
// guard only; tests never depend on it firing).
class LoopWatchdog {
public:
    explicit LoopWatchdog(int seconds = 60);
    ~LoopWatchdog();
    bool Fired() const { return m_fired; }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_done = false;
    std::atomic<bool> m_fired{false};
    std::thread m_thread;
};

}  // namespace testing_support
