#pragma once
// The queue of a feature's missions and the worker slots that run them: one mission per queued
// item, made by the feature's factory, run on a slot's own thread, reported to the main window
// with message 1045.
// Owned by the feature's controller. AddMission, CancelMission, CancelAll and destruction run
// on the UI thread; each busy slot runs WorkerLoop on a thread of its own.
//
// Item is the feature's list item, held by std::shared_ptr. Its member functions are the
// feature's hooks: MarkQueued() when a mission is queued for it, ReadinessForWorker() ->
// MissionReadiness when a worker looks at its queued mission, ResetQueued() when that mission
// is cancelled before it ran, SetMissionResult(bool cancelled, bool runFailed) after its mission
// ran (runFailed: Run returned non-zero).
//
// Message 1045 to the main window (MainWindowHandle):
// - wParam the Item* whose mission ended, lParam 0, sent; the worker holds the item until
//   SendMessageW returns, so the pointer is valid throughout the handler (a handler that keeps
//   the item takes shared_from_this()).
// - wParam 0, lParam 1, posted by the last worker that ends: the run is over.
//
// Locks: the manager's mutex comes before an item's itemMutex and a mission's own mutex; no lock
// is held while a mission runs or while 1045 is sent, so the UI thread may cancel meanwhile.

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "CPIMission.h"
#include "CPMissionCreateFactory.h"
#include "MainWindowHandle.h"
#include "WinUser.h"

template <class Item>
class CPMissionManager {
public:
    using ItemPtr = std::shared_ptr<Item>;

    static constexpr UINT kMsgMissionDone = 1045;

    // One worker slot. busy, running, mission, item and cancel are guarded by the manager's mutex.
    struct CPWorkStatus {
        std::future<int> future;  // the slot's last WorkerLoop; empty before the first start
        bool busy = false;
        bool running = false;  // the mission's Run has not returned yet
        std::unique_ptr<CPIMission> mission;  // the running mission, null between missions
        ItemPtr item;                         // its item, held until its 1045 was handled
        bool cancel = false;                  // the running mission was cancelled
    };

    // `factory` is borrowed and outlives the manager.
    explicit CPMissionManager(CPMissionCreateFactory<Item>* factory, size_t slotCount = 1) : m_factory(factory) {
        for (size_t i = 0; i < slotCount; ++i) m_workers.push_back(std::make_unique<CPWorkStatus>());
    }

    // Deletes the queued missions unrun, then waits for every slot's loop to end, answering the
    // workers' sends meanwhile when this thread owns the main window.
    ~CPMissionManager() {
        {
            std::lock_guard<std::mutex> lock(m_managerMutex);
            m_missions.clear();
            m_pending.clear();
        }
        for (auto& slot : m_workers) {
            if (!slot->future.valid()) continue;
            win32::WaitServingSentMessages(
                [&slot] { return slot->future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
            slot->future.get();
        }
    }

    CPMissionManager(const CPMissionManager&) = delete;
    CPMissionManager& operator=(const CPMissionManager&) = delete;

    // Queues a mission for the item unless one is already queued or running for it (then
    // nothing changes, not even the item), and starts idle slots. Once its Run has returned the
    // item may be queued again, also from the handler of its 1045. Always true.
    bool AddMission(const ItemPtr& item) {
        return ResetAndAddMission(item, [](Item&) {});
    }
    // The same, calling `reset` on the item, under the manager's mutex, only when a mission is
    // really queued: a row still queued or running keeps what it shows.
    template <class Reset>
    bool ResetAndAddMission(const ItemPtr& item, Reset&& reset) {
        if (!item) return true;
        std::lock_guard<std::mutex> lock(m_managerMutex);
        if (m_missions.count(item.get()) != 0 || IsRunning(item.get())) return true;
        reset(*item);
        item->MarkQueued();
        std::unique_ptr<CPIMission> mission = m_factory->CreateMission(item);
        if (!mission) {
            item->ResetQueued();
            return true;
        }
        m_missions[item.get()] = mission.get();
        m_pending.push_back({item, std::move(mission)});
        StartWorkers();
        return true;
    }

    // A queued mission is deleted unrun and its item reset, with no 1045; a running one has its
    // slot marked cancelled and its Cancel called, and reports as usual. An item with neither
    // is left alone. Always true.
    bool CancelMission(const Item* item) {
        std::lock_guard<std::mutex> lock(m_managerMutex);
        const auto queued = m_missions.find(item);
        if (queued != m_missions.end()) {
            CPIMission* const mission = queued->second;
            m_missions.erase(queued);
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
                if (it->mission.get() != mission) continue;
                it->item->ResetQueued();
                m_pending.erase(it);
                break;
            }
            return true;
        }
        for (auto& slot : m_workers) {
            if (!slot->busy || !slot->mission || slot->item.get() != item) continue;
            slot->cancel = true;
            slot->mission->Cancel();
        }
        return true;
    }

    // Every queued mission is deleted unrun and its item reset; every running one is cancelled.
    // Always false.
    bool CancelAll() {
        std::lock_guard<std::mutex> lock(m_managerMutex);
        for (auto& entry : m_pending) entry.item->ResetQueued();
        for (auto& slot : m_workers) {
            if (!slot->busy || !slot->mission) continue;
            slot->cancel = true;
            slot->mission->Cancel();
        }
        m_missions.clear();
        m_pending.clear();
        return false;
    }

    // Slots whose loop runs; changed under the manager's mutex, read by the page without it.
    std::atomic<int> runningWorkers{0};

private:
    // m_managerMutex held.
    bool IsRunning(const Item* item) const {
        for (const auto& slot : m_workers) {
            if (slot->busy && slot->running && slot->item.get() == item) return true;
        }
        return false;
    }

    struct Pending {
        ItemPtr item;
        std::unique_ptr<CPIMission> mission;
    };

    // Starts a loop on every idle slot. m_managerMutex held.
    void StartWorkers() {
        for (auto& slot : m_workers) {
            if (runningWorkers == static_cast<int>(m_workers.size())) break;
            if (slot->busy) continue;
            slot->busy = true;
            ++runningWorkers;
            // The previous loop is past its last step; this only joins its thread.
            if (slot->future.valid()) slot->future.get();
            CPWorkStatus* const status = slot.get();
            slot->future = std::async(std::launch::async, [this, status] { return WorkerLoop(*status); });
        }
    }

    // Takes the first queued mission whose item is ready into the slot, dropping on the way the
    // missions of items that left their list. False when none is ready. m_managerMutex held.
    bool TakeNextMission(CPWorkStatus& slot) {
        for (auto it = m_pending.begin(); it != m_pending.end();) {
            const MissionReadiness readiness = it->item->ReadinessForWorker();
            if (readiness == MissionReadiness::Wait) {
                ++it;
                continue;
            }
            m_missions.erase(it->item.get());
            if (readiness == MissionReadiness::Drop) {
                it->item->ResetQueued();
                it = m_pending.erase(it);
                continue;
            }
            slot.mission = std::move(it->mission);
            slot.item = std::move(it->item);
            slot.cancel = false;
            slot.running = true;
            m_pending.erase(it);
            return true;
        }
        return false;
    }

    int WorkerLoop(CPWorkStatus& slot) {
        for (;;) {
            std::unique_lock<std::mutex> lock(m_managerMutex);
            if (m_pending.empty()) {
                slot.busy = false;
                slot.mission.reset();
                slot.item.reset();
                // Posted with the lock held: a post never waits for the UI thread.
                if (--runningWorkers == 0) PostToMainWindow(0, 1);
                return 0;
            }
            const bool taken = TakeNextMission(slot);
            if (!taken && m_pending.empty()) continue;  // only dropped missions were left
            CPIMission* const mission = slot.mission.get();
            const ItemPtr item = slot.item;
            lock.unlock();
            if (!taken) {
                // Only items that are not ready yet are queued: look again shortly.
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }

            const int code = mission->Run();
            lock.lock();
            slot.running = false;
            // A non-zero result fails the item unless it was cancelled meanwhile.
            item->SetMissionResult(slot.cancel, code != 0);
            lock.unlock();

            // Sent without a lock: the handler may cancel or queue.
            SendToMainWindow(reinterpret_cast<WPARAM>(item.get()), 0);

            lock.lock();
            slot.mission.reset();
            slot.item.reset();
        }
    }

    static void SendToMainWindow(WPARAM wParam, LPARAM lParam) {
        const HWND main = MainWindowHandle();
        if (main) SendMessageW(main, kMsgMissionDone, wParam, lParam);
    }
    static void PostToMainWindow(WPARAM wParam, LPARAM lParam) {
        const HWND main = MainWindowHandle();
        if (main) PostMessageW(main, kMsgMissionDone, wParam, lParam);
    }

    CPMissionCreateFactory<Item>* const m_factory;
    std::map<const Item*, CPIMission*> m_missions;  // queued missions by item, owned in m_pending
    std::vector<std::unique_ptr<CPWorkStatus>> m_workers;
    std::vector<Pending> m_pending;  // queued missions in the order they were added
    std::mutex m_managerMutex;
};
