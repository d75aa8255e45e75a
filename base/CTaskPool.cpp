/*
 * Keeps tasks in a named queue that worker threads scan for pending entries, run and then remove.
 * AddTask counts a worker before SpawnWorker creates its thread, and WorkerLoop uncounts it when
 * it finds nothing to do. A task's state bits, changed under its own lock, decide whether a worker
 * or a cancel gets it first. Locks nest in fixed orders: counter before task or owner, state
 * before task, and pool before counter.
 */
#include "CTaskPool.h"

#include <algorithm>
#include <set>
#include <string>

#include "DebugOutput.h"
#include "WinUser.h"

// Workers use this pool's members until their last step, so they must be joined before those
// members go.
CTaskPool::~CTaskPool() { CancelAll(true); }

void CTaskPool::SetMaxWorkers(int32_t count) {
    std::lock_guard<std::mutex> lock(m_counterLock);
    // A lower maximum takes effect between tasks. With 3 active and a new maximum of 1, the next
    // two workers to come back leave (3 > 1, 2 > 1) and the third carries on.
    m_maxWorkers = count;
}

void CTaskPool::SetOwnerWindow(HWND owner) {
    std::lock_guard<std::mutex> lock(m_ownerLock);
    m_owner = owner;
}

void CTaskPool::SetIdleWParam(WPARAM wParam) {
    std::lock_guard<std::mutex> lock(m_ownerLock);
    m_idleWParam = wParam;
}

void CTaskPool::AddTask(const std::wstring& name, std::shared_ptr<ITask> task) {
    if (!task) return;
    bool start = false;
    {
        // Queued and counted under the counter lock, where workers decide to leave: a worker
        // either sees this task or has left before, and then this call starts a new one.
        std::lock_guard<std::mutex> counter(m_counterLock);
        {
            std::lock_guard<std::mutex> tasks(m_tasks.Mutex());
            if (m_tasks.Contains(name)) return;
            m_tasks.Put(name, std::move(task));
        }
        if (m_activeWorkers < m_maxWorkers) {
            // Counting here, before the thread exists, keeps two simultaneous calls from both
            // taking the last free place.
            ++m_activeWorkers;
            ++m_liveWorkers;
            start = true;
        }
    }
    // Called with the counter lock released, because SpawnWorker waits for old threads and takes
    // that lock itself when thread creation fails.
    if (start) SpawnWorker();
}

bool CTaskPool::CancelTask(const std::wstring& name) {
    std::shared_ptr<ITask> task;
    {
        std::lock_guard<std::mutex> lock(m_tasks.Mutex());
        if (!m_tasks.Contains(name)) return false;
        task = m_tasks.Get(name);
    }
    // The task lock must be free by now: RequestCancel takes the state lock first and may then
    // lock the queue in RemoveTask.
    RequestCancel(task);
    FinishCancel(task);
    return true;
}

bool CTaskPool::CancelAll(bool join) {
    // Every task gets its cancel request before any gets its Cancel call: a running task that
    // ends on Cancel frees a worker, which must not find a pending task still queued. Each task
    // is handled once, in queue order; the set keeps them alive, so no address is reused meanwhile.
    std::vector<std::shared_ptr<ITask>> requested;
    std::set<std::shared_ptr<ITask>> seen;
    // Each pass scans again from the front, since cancels and finishing workers remove elements
    // and shift the indexes. Tasks added meanwhile are picked up too.
    for (;;) {
        std::shared_ptr<ITask> task;
        {
            std::lock_guard<std::mutex> lock(m_tasks.Mutex());
            for (size_t i = 0; i < m_tasks.Size() && !task; ++i) {
                const auto& at = *m_tasks.At(i);
                if (at && seen.count(at) == 0) task = at;
            }
        }
        if (!task) break;
        seen.insert(task);
        RequestCancel(task);
        requested.push_back(task);
    }
    for (const auto& task : requested) FinishCancel(task);
    if (join) {
        JoinWorkers();
        std::lock_guard<std::mutex> lock(m_tasks.Mutex());
        m_tasks.Clear();
    }
    return true;
}

bool CTaskPool::HasTask(const std::wstring& name) const {
    std::lock_guard<std::mutex> lock(m_tasks.Mutex());
    return m_tasks.Contains(name);
}

std::shared_ptr<ITask> CTaskPool::GetTask(const std::wstring& name) const {
    std::lock_guard<std::mutex> lock(m_tasks.Mutex());
    return m_tasks.Get(name);
}

std::shared_ptr<ITask> CTaskPool::GetTaskAt(size_t index) const {
    std::lock_guard<std::mutex> lock(m_tasks.Mutex());
    const auto* at = m_tasks.At(index);
    return at ? *at : nullptr;
}

std::vector<std::wstring> CTaskPool::GetTaskNames() const {
    std::lock_guard<std::mutex> lock(m_tasks.Mutex());
    return m_tasks.Keys();
}

// The answer can be out of date once the lock is released, so RunTask checks the pending bit again
// before running. A mask of 0 matches the first non-null task.
std::shared_ptr<ITask> CTaskPool::FindTaskByState(int32_t mask) const {
    std::lock_guard<std::mutex> lock(m_tasks.Mutex());
    for (size_t i = 0; i < m_tasks.Size(); ++i) {
        const auto& task = *m_tasks.At(i);
        if (task && (task->GetState() & mask) == mask) return task;
    }
    return nullptr;
}

void CTaskPool::RemoveTask(const std::shared_ptr<ITask>& task) {
    std::lock_guard<std::mutex> lock(m_tasks.Mutex());
    for (size_t i = 0; i < m_tasks.Size(); ++i) {
        // Matched by address rather than name, because the name may by now belong to a newer task.
        if (m_tasks.At(i)->get() == task.get()) {
            m_tasks.RemoveAt(i);
            return;
        }
    }
}

int32_t CTaskPool::GetLiveWorkers() const {
    std::lock_guard<std::mutex> lock(m_counterLock);
    return m_liveWorkers;
}

int32_t CTaskPool::GetActiveWorkers() const {
    std::lock_guard<std::mutex> lock(m_counterLock);
    return m_activeWorkers;
}

bool CTaskPool::RequestCancel(const std::shared_ptr<ITask>& task) {
    // Held through the removal, so no worker can switch the task from pending to running between
    // the check and the store.
    std::lock_guard<std::mutex> lock(task->m_stateLock);
    const int32_t state = task->m_state.load();
    if (state & ITask::kRunning) {
        task->m_state.store(state | ITask::kCancelRequested);
        return true;
    }
    // Without its pending bit the task also fails the swap in RunTask, which stops a worker that
    // had already picked it from the queue.
    task->m_state.store((state & ~ITask::kPending) | ITask::kCancelRequested);
    RemoveTask(task);  // lock order: state lock, then task lock
    return false;
}

void CTaskPool::FinishCancel(const std::shared_ptr<ITask>& task) {
    // The swap lets one caller through per request, so two cancels racing on the same request lead
    // to one Cancel call. That call is made after the state lock is released.
    if (SwapState(*task, ITask::kCancelRequested, ITask::kCancelled)) task->Cancel();
}

bool CTaskPool::SwapState(ITask& task, int32_t from, int32_t to) {
    std::lock_guard<std::mutex> lock(task.m_stateLock);
    const int32_t state = task.m_state.load();
    if (!(state & from)) return false;
    // Other bits survive: a running task with a requested cancel stays marked running when it
    // becomes cancelled.
    task.m_state.store((state & ~from) | to);
    return true;
}

void CTaskPool::JoinWorkers() {
    for (;;) {
        std::thread thread;
        {
            std::lock_guard<std::mutex> lock(m_poolLock);
            if (m_workers.empty()) return;
            // The thread is moved out and joined without the pool lock, since a leaving worker
            // needs that lock in MarkFinished and would otherwise never end.
            thread = std::move(m_workers.front().thread);
            m_workers.erase(m_workers.begin());
        }
        const auto id = thread.joinable() ? static_cast<unsigned long long>(thread.native_handle()) : 0ULL;
        OutputDebugStringW((L"线程取消： id " + std::to_wstring(id) + L"\n").c_str());
        if (thread.joinable()) thread.join();
    }
}

void CTaskPool::SpawnWorker() {
    // Workers that have left are joined here rather than piling up until CancelAll(true).
    for (auto& finished : TakeFinishedWorkers()) finished.join();
    // Held until the entry is stored, so even a worker that leaves at once finds itself in the
    // list when it calls MarkFinished.
    std::lock_guard<std::mutex> lock(m_poolLock);
    // Growing the list first means push_back cannot fail for lack of memory after the thread has
    // started; destroying a joinable std::thread ends the process.
    m_workers.reserve(m_workers.size() + 1);
    const uint64_t id = m_nextWorkerId++;
    try {
        m_workers.push_back(Worker{id, std::thread(&CTaskPool::WorkerLoop, this, id), false});
    } catch (...) {
        std::lock_guard<std::mutex> counter(m_counterLock);
        // Takes back the counts AddTask made for a worker that never came to exist.
        --m_activeWorkers;
        --m_liveWorkers;
        throw;
    }
}

void CTaskPool::WorkerLoop(uint64_t id) {
    for (;;) {
        std::shared_ptr<ITask> task;
        {
            std::lock_guard<std::mutex> lock(m_counterLock);
            // Choosing a task does not claim it, so two workers may pick the same one; the swap in
            // RunTask lets one of them run it and the other loops again.
            if (m_activeWorkers <= m_maxWorkers) task = FindTaskByState(ITask::kPending);
            if (!task) {
                --m_activeWorkers;
                --m_liveWorkers;
                // Posted (never sent) under the counter lock, so no task can be queued between
                // the decision to leave and the message that says the workers are idle.
                PostIdleMessages(m_activeWorkers <= 0, m_liveWorkers <= 0);
                break;
            }
        }
        RunTask(task);
    }
    // Runs after the counter lock is released, because SpawnWorker can take the counter lock while
    // holding the pool lock.
    MarkFinished(id);
}

void CTaskPool::RunTask(const std::shared_ptr<ITask>& task) {
    // Another worker took it, or it was cancelled: neither run nor remove it.
    if (!SwapState(*task, ITask::kPending, ITask::kRunning)) return;
    task->Run();
    // Removed only after Run returns, so the name stays taken and AddTask ignores a second task
    // under it while this one runs.
    RemoveTask(task);
}

void CTaskPool::PostIdleMessages(bool idle, bool gone) {
    HWND owner;
    WPARAM wParam;
    {
        std::lock_guard<std::mutex> lock(m_ownerLock);
        owner = m_owner;
        wParam = m_idleWParam;
    }
    const LPARAM self = reinterpret_cast<LPARAM>(this);
    if (idle && owner && IsWindow(owner)) PostMessageW(owner, kMsgWorkersIdle, wParam, self);
    // The window is checked again because it may have been destroyed since the first post.
    if (gone && owner && IsWindow(owner)) PostMessageW(owner, kMsgWorkersGone, wParam, self);
}

void CTaskPool::MarkFinished(uint64_t id) {
    std::lock_guard<std::mutex> lock(m_poolLock);
    const auto it = std::find_if(m_workers.begin(), m_workers.end(), [id](const Worker& w) { return w.id == id; });
    // No entry is found when JoinWorkers has already taken this thread out and is waiting for it.
    if (it != m_workers.end()) it->finished = true;
}

std::vector<std::thread> CTaskPool::TakeFinishedWorkers() {
    std::vector<std::thread> finished;
    std::lock_guard<std::mutex> lock(m_poolLock);
    for (auto& worker : m_workers) {
        // Moving a thread out and erasing its entry happen under one lock, so no other caller can
        // join the same thread. The caller joins after the lock is gone.
        if (worker.finished) finished.push_back(std::move(worker.thread));
    }
    m_workers.erase(std::remove_if(m_workers.begin(), m_workers.end(), [](const Worker& w) { return w.finished; }),
                    m_workers.end());
    return finished;
}
