#pragma once
// A named unit of work that CTaskPool runs once on a worker thread. Held by std::shared_ptr;
// only the pool changes its state, under the task's state lock.

#include <atomic>
#include <cstdint>
#include <mutex>

class ITask {
public:
    // State bits.
    static constexpr int32_t kPending = 1;
    static constexpr int32_t kRunning = 2;
    static constexpr int32_t kCancelRequested = 4;
    static constexpr int32_t kCancelled = 8;

    ITask() = default;
    virtual ~ITask() = default;
    ITask(const ITask&) = delete;
    ITask& operator=(const ITask&) = delete;

    // Called once, on a worker thread, with no pool lock held; the pool ignores the result.
    // An exception escaping it ends the process.
    virtual bool Run() = 0;
    // Called on the cancelling thread once the task counts as cancelled, possibly while Run
    // is still going on a worker: set an atomic stop flag, or report a task that never ran.
    virtual void Cancel() = 0;

    int32_t GetState() const { return m_state.load(); }

private:
    friend class CTaskPool;

    std::mutex m_stateLock;  // guards every change of m_state
    std::atomic<int32_t> m_state{kPending};
};
