#pragma once
// Fixtures for CTaskPool tests: a latch, a task that records its runs and cancels (and can be
// held inside Run until released), and an owner window that records the pool's idle messages.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "ITask.h"
#include "MessagePump.h"
#include "TestWindow.h"
#include "WinUser.h"

namespace testing_support {

// Set once, waited for by anyone; the wait gives up after a deadlock guard, never a timing.
class Latch {
public:
    void Set() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_set = true;
        }
        m_cond.notify_all();
    }
    bool IsSet() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_set;
    }
    bool Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(60), [this] { return m_set; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_set = false;
};

// Counts the tasks inside Run at once and the most there ever were.
struct Concurrency {
    std::atomic<int> now{0};
    std::atomic<int> most{0};
    void Enter() {
        const int n = ++now;
        int seen = most.load();
        while (n > seen && !most.compare_exchange_weak(seen, n)) {
        }
    }
    void Leave() { --now; }
};

class ProbeTask : public ITask {
public:
    // `hold`: Run waits until Release (or, with `cancelReleases`, until Cancel).
    explicit ProbeTask(bool hold = false, bool cancelReleases = true, Concurrency* concurrency = nullptr,
                       std::function<void()> onRun = {})
        : m_hold(hold), m_cancelReleases(cancelReleases), m_concurrency(concurrency), m_onRun(std::move(onRun)) {}

    bool Run() override {
        if (m_concurrency) m_concurrency->Enter();
        ++runs;
        if (m_onRun) m_onRun();
        started.Set();
        if (m_hold) m_release.Wait();
        if (m_concurrency) m_concurrency->Leave();
        finished.Set();
        return true;
    }
    void Cancel() override {
        ++cancels;
        if (m_cancelReleases) m_release.Set();
    }
    void Release() { m_release.Set(); }

    std::atomic<int> runs{0};
    std::atomic<int> cancels{0};
    Latch started;
    Latch finished;

private:
    const bool m_hold;
    const bool m_cancelReleases;
    Concurrency* const m_concurrency;
    const std::function<void()> m_onRun;
    Latch m_release;
};

// A window on the calling thread that records the pool's idle messages (1956, 1957).
class IdleRecorder {
public:
    struct Entry {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    // `onMessage` runs as each idle message is handled.
    explicit IdleRecorder(std::function<void(const Entry&)> onMessage = {})
        : m_onMessage(std::move(onMessage)), m_window([this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
              if (m != 1956 && m != 1957) return DefWindowProcW(h, m, w, l);
              entries.push_back({m, w, l});
              if (m_onMessage) m_onMessage(entries.back());
              return 0;
          }) {}

    HWND Handle() const { return m_window.Handle(); }
    void OnMessage(std::function<void(const Entry&)> onMessage) { m_onMessage = std::move(onMessage); }

    // Pumps this thread's messages until `pool` has posted 1957; false when the guard ended it.
    bool PumpUntilGone(const void* pool) {
        LoopWatchdog watchdog;
        MSG msg{};
        while (!SawGone(pool)) {
            if (!GetMessageW(&msg, nullptr, 0, 0)) return false;
            DispatchMessageW(&msg);
        }
        return true;
    }
    bool SawGone(const void* pool) const {
        for (size_t i = m_consumed; i < entries.size(); ++i) {
            if (entries[i].message == 1957 && entries[i].lParam == reinterpret_cast<LPARAM>(pool)) return true;
        }
        return false;
    }
    // Entries after the last call, for checks round by round.
    std::vector<Entry> TakeNew() {
        std::vector<Entry> fresh(entries.begin() + static_cast<std::ptrdiff_t>(m_consumed), entries.end());
        m_consumed = entries.size();
        return fresh;
    }

    std::vector<Entry> entries;

private:
    std::function<void(const Entry&)> m_onMessage;
    size_t m_consumed = 0;
    TestWindow m_window;
};

}  // namespace testing_support
