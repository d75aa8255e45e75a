#pragma once
// Fixtures for mission-manager tests: a factory of stand-in missions that record their runs and
// cancels (and can be held inside Run until released or cancelled), and the main window that
// receives message 1045, with a pump that runs until the run-finished 1045 was posted.
// Header only: used by tests that link the shell.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "CPIMission.h"
#include "CPMissionCreateFactory.h"
#include "MainWindowHandle.h"
#include "MessagePump.h"
#include "TestWindow.h"
#include "WinUser.h"

namespace testing_support {

// Makes stand-in missions and records, per item, how often they ran and were cancelled.
// Outlives the manager that uses it.
template <class Item>
class ProbeFactory : public CPMissionCreateFactory<Item> {
public:
    std::unique_ptr<CPIMission> CreateMission(const std::shared_ptr<Item>& item) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_created;
        return std::make_unique<Probe>(*this, item);
    }

    // The next missions of the item wait inside Run until Release or their Cancel.
    void Hold(const Item* item) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held[item] = true;
    }
    void Release(const Item* item) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_held[item] = false;
        }
        m_cond.notify_all();
    }
    // Waits until a mission of the item has entered Run `count` times (deadlock guard only).
    bool WaitRuns(const Item* item, int count = 1) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(60), [&] { return Get(m_runs, item) >= count; });
    }

    int Created() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_created;
    }
    int Runs(const Item* item) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return Get(m_runs, item);
    }
    int Cancels(const Item* item) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return Get(m_cancels, item);
    }
    std::vector<const Item*> RunOrder() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_runOrder;
    }

    // Runs on the worker at the end of each Run, with no lock of the factory held.
    std::function<void(Item&)> onRunEnd;
    // What Run returns, asked on the worker after onRunEnd; 0 when unset.
    std::function<int(Item&)> runCode;

private:
    class Probe : public CPIMission {
    public:
        Probe(ProbeFactory& factory, std::shared_ptr<Item> item) : m_factory(factory), m_item(std::move(item)) {}
        int Run() override {
            {
                std::unique_lock<std::mutex> lock(m_factory.m_mutex);
                ++m_factory.m_runs[m_item.get()];
                m_factory.m_runOrder.push_back(m_item.get());
                m_factory.m_cond.notify_all();
                m_factory.m_cond.wait(lock, [this] { return m_cancelled || !Get(m_factory.m_held, m_item.get()); });
            }
            if (m_factory.onRunEnd) m_factory.onRunEnd(*m_item);
            return m_factory.runCode ? m_factory.runCode(*m_item) : 0;
        }
        bool Cancel() override {
            {
                std::lock_guard<std::mutex> lock(m_factory.m_mutex);
                ++m_factory.m_cancels[m_item.get()];
                m_cancelled = true;
            }
            m_factory.m_cond.notify_all();
            return true;
        }

    private:
        ProbeFactory& m_factory;
        const std::shared_ptr<Item> m_item;
        bool m_cancelled = false;  // under the factory's mutex
    };

    template <class V>
    static V Get(const std::map<const Item*, V>& map, const Item* item) {
        const auto it = map.find(item);
        return it == map.end() ? V() : it->second;
    }

    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_created = 0;
    std::map<const Item*, bool> m_held;
    std::map<const Item*, int> m_runs;
    std::map<const Item*, int> m_cancels;
    std::vector<const Item*> m_runOrder;
};

// The wParams of the messages `msg` waiting in the main window's queue, taken out in order
// (the output-folder notice 1232 of a controller's start, for instance).
inline std::vector<WPARAM> TakePostedToMainWindow(UINT msg) {
    std::vector<WPARAM> taken;
    MSG m{};
    while (PeekMessageW(&m, MainWindowHandle(), msg, msg, PM_REMOVE)) taken.push_back(m.wParam);
    return taken;
}

// The main window of a test: a window of the test thread that records every 1045 and is the
// main window handle while it lives.
class MissionRecorder {
public:
    struct Entry {
        WPARAM wParam;
        LPARAM lParam;
        bool posted;  // came through the queue (GetMessageW) rather than a send
    };

    // `onMessage` runs inside the handler of each 1045, before it returns.
    explicit MissionRecorder(std::function<void(const Entry&)> onMessage = {})
        : m_onMessage(std::move(onMessage)), m_window([this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
              if (m != 1045) return DefWindowProcW(h, m, w, l);
              entries.push_back({w, l, m_dispatchingPosted});
              if (m_onMessage) m_onMessage(entries.back());
              return 0;
          }) {
        SetMainWindowHandle(m_window.Handle());
    }
    ~MissionRecorder() { SetMainWindowHandle(nullptr); }
    MissionRecorder(const MissionRecorder&) = delete;
    MissionRecorder& operator=(const MissionRecorder&) = delete;

    void OnMessage(std::function<void(const Entry&)> onMessage) { m_onMessage = std::move(onMessage); }

    // Pumps this thread's messages until a posted 1045 with lParam 1 was handled; false when
    // the deadlock guard ended the wait.
    bool PumpUntilRunEnds() {
        LoopWatchdog watchdog;
        MSG msg{};
        while (!RunEnded()) {
            if (!GetMessageW(&msg, nullptr, 0, 0)) return false;
            m_dispatchingPosted = true;
            DispatchMessageW(&msg);
            m_dispatchingPosted = false;
        }
        m_ended = entries.size();
        return true;
    }

    // The per-item 1045s in arrival order, as item pointers.
    template <class Item>
    std::vector<const Item*> FinishedItems() const {
        std::vector<const Item*> items;
        for (const auto& e : entries) {
            if (e.lParam == 0) items.push_back(reinterpret_cast<const Item*>(e.wParam));
        }
        return items;
    }
    int RunEndCount() const {
        int count = 0;
        for (const auto& e : entries) count += e.lParam == 1 ? 1 : 0;
        return count;
    }

    std::vector<Entry> entries;

private:
    bool RunEnded() const {
        for (size_t i = m_ended; i < entries.size(); ++i) {
            if (entries[i].lParam == 1) return true;
        }
        return false;
    }

    std::function<void(const Entry&)> m_onMessage;
    bool m_dispatchingPosted = false;
    size_t m_ended = 0;
    TestWindow m_window;
};

}  // namespace testing_support
