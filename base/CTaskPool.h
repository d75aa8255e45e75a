#pragma once
// Runs named background tasks on up to a maximum of worker threads and tells an owner window
// when its workers run out (1956 when none is active, then 1957 when none is alive). A name is
// queued at most once. Any thread may call any member; tasks run with no pool lock held.
// Workers are counted from the moment they are started, and the decisions to start one and to
// leave are made under the counter lock together with the queue's contents, so every added
// task runs, no more than the maximum start tasks at once, and the idle messages are never
// posted while a task is pending.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ITask.h"
#include "WinTypes.h"
#include "WqVector.h"

class CTaskPool {
public:
    static constexpr UINT kMsgWorkersIdle = 1956;  // no worker active any more
    static constexpr UINT kMsgWorkersGone = 1957;  // no worker alive any more

    CTaskPool() = default;
    // Cancels every task, waits for every worker and empties the queue.
    virtual ~CTaskPool();
    CTaskPool(const CTaskPool&) = delete;
    CTaskPool& operator=(const CTaskPool&) = delete;

    void SetMaxWorkers(int32_t count);
    // The window that gets the idle messages (lParam: this pool); null posts nothing.
    void SetOwnerWindow(HWND owner);
    // wParam of the idle messages; 0 unless set.
    void SetIdleWParam(WPARAM wParam);

    // Queues the task under `name` and starts a worker when fewer than the maximum are
    // active; a name already queued or running leaves everything as it is.
    void AddTask(const std::wstring& name, std::shared_ptr<ITask> task);
    // False when no task has that name. A pending task is removed and never runs; a running one
    // stays listed until its Run returns. Either way its Cancel is called.
    bool CancelTask(const std::wstring& name);
    // Cancels every task as CancelTask does, each once; all are marked before any Cancel call,
    // so no pending task can start meanwhile. With `join` also waits for every worker and empties
    // the queue (never from a worker: joining oneself throws std::system_error). Always true.
    bool CancelAll(bool join);

    bool HasTask(const std::wstring& name) const;
    // Throws the wide text of WqVector::Get for a name that is not queued.
    std::shared_ptr<ITask> GetTask(const std::wstring& name) const;
    // Empty when the index is out of range.
    std::shared_ptr<ITask> GetTaskAt(size_t index) const;
    // All names, sorted as UTF-16 code units (not in queue order).
    std::vector<std::wstring> GetTaskNames() const;
    // The first task in queue order whose state holds every bit of `mask`.
    std::shared_ptr<ITask> FindTaskByState(int32_t mask) const;
    // Removes the element holding this very task; nothing when it is not there.
    void RemoveTask(const std::shared_ptr<ITask>& task);

    int32_t GetLiveWorkers() const;
    int32_t GetActiveWorkers() const;

protected:
    // True when the task runs (it then only gets the cancel-requested bit); otherwise it loses
    // its pending bit and leaves the queue at once.
    bool RequestCancel(const std::shared_ptr<ITask>& task);
    // Turns a requested cancel into cancelled and calls the task's Cancel.
    void FinishCancel(const std::shared_ptr<ITask>& task);
    void JoinWorkers();

private:
    struct Worker {
        uint64_t id;
        std::thread thread;
        bool finished;
    };

    // Under the task's state lock: when the state holds `from`, clears it and sets `to`.
    static bool SwapState(ITask& task, int32_t from, int32_t to);
    void SpawnWorker();
    void WorkerLoop(uint64_t id);
    void RunTask(const std::shared_ptr<ITask>& task);
    void PostIdleMessages(bool idle, bool gone);
    void MarkFinished(uint64_t id);
    std::vector<std::thread> TakeFinishedWorkers();

    mutable std::mutex m_poolLock;  // worker list
    std::vector<Worker> m_workers;
    uint64_t m_nextWorkerId = 0;

    mutable std::mutex m_counterLock;  // the counters and the maximum
    int32_t m_liveWorkers = 0;
    int32_t m_activeWorkers = 0;
    int32_t m_maxWorkers = 1;

    WqVector<std::wstring, std::shared_ptr<ITask>> m_tasks;  // its mutex is the task lock

    mutable std::mutex m_ownerLock;
    HWND m_owner = nullptr;
    WPARAM m_idleWParam = 0;
};
