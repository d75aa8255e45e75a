#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CTaskPool.h"
#include "MessagePump.h"
#include "TaskProbe.h"

using testing_support::Concurrency;
using testing_support::DiscardPendingMessages;
using testing_support::IdleRecorder;
using testing_support::ProbeTask;

namespace {

class CTaskPoolThreadTest : public ::testing::Test {
protected:
    void SetUp() override { DiscardPendingMessages(); }
    void TearDown() override { DiscardPendingMessages(); }
};

// Counts its runs in a shared table. While it runs it is still listed, so its attempt to
// queue a twin under its own name (counted in `twinRuns`) must be ignored.
class CountingTask : public ITask {
public:
    CountingTask(std::atomic<int>* runs, Concurrency* concurrency, CTaskPool* pool = nullptr, std::wstring name = {},
                 std::atomic<int>* twinRuns = nullptr)
        : m_runs(runs), m_concurrency(concurrency), m_pool(pool), m_name(std::move(name)), m_twinRuns(twinRuns) {}
    bool Run() override {
        m_concurrency->Enter();
        ++*m_runs;
        if (m_pool) m_pool->AddTask(m_name, std::make_shared<CountingTask>(m_twinRuns, m_concurrency));
        m_concurrency->Leave();
        return true;
    }
    void Cancel() override {}

private:
    std::atomic<int>* m_runs;
    Concurrency* m_concurrency;
    CTaskPool* m_pool;
    const std::wstring m_name;
    std::atomic<int>* m_twinRuns;
};

template <class Body>
void OnThreads(int count, Body body) {
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t) threads.emplace_back(body, t);
    for (auto& thread : threads) thread.join();
}

}  // namespace

// Several producers queue tasks (each trying to queue a twin of itself) while a held task keeps one
// worker busy: the idle messages must wait for the end of each round, and come once.
TEST_F(CTaskPoolThreadTest, EveryTaskRunsOnceAndTheIdleMessagesComeOnlyAtTheEnd) {
    constexpr int kRounds = 6;
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 250;
    constexpr int kMaxWorkers = 3;
    Concurrency concurrency;
    std::vector<std::atomic<int>> runs(kProducers * kPerProducer);
    std::vector<std::atomic<int>> duplicateRuns(kProducers * kPerProducer);
    CTaskPool pool;
    pool.SetMaxWorkers(kMaxWorkers);
    int pendingAtIdle = -1;
    IdleRecorder owner([&](const IdleRecorder::Entry& e) {
        if (e.message == CTaskPool::kMsgWorkersIdle) pendingAtIdle = static_cast<int>(pool.GetTaskNames().size());
    });
    pool.SetOwnerWindow(owner.Handle());

    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        for (auto& r : runs) r = 0;
        for (auto& r : duplicateRuns) r = 0;
        const auto gate = std::make_shared<ProbeTask>(true, true, &concurrency);
        pool.AddTask(L"gate", gate);
        OnThreads(kProducers, [&](int t) {
            for (int i = 0; i < kPerProducer; ++i) {
                const int id = t * kPerProducer + i;
                const std::wstring name = std::to_wstring(round) + L"/" + std::to_wstring(id);
                pool.AddTask(name, std::make_shared<CountingTask>(&runs[id], &concurrency, &pool, name, &duplicateRuns[id]));
            }
        });
        EXPECT_TRUE(owner.TakeNew().empty()) << "idle while the gate task still runs";
        gate->Release();
        ASSERT_TRUE(owner.PumpUntilGone(&pool));
        const auto messages = owner.TakeNew();
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(messages[0].message, CTaskPool::kMsgWorkersIdle);
        EXPECT_EQ(messages[1].message, CTaskPool::kMsgWorkersGone);
        EXPECT_EQ(pendingAtIdle, 0);
        for (size_t id = 0; id < runs.size(); ++id) {
            ASSERT_EQ(runs[id], 1) << id;
            ASSERT_EQ(duplicateRuns[id], 0) << id;
        }
        EXPECT_EQ(gate->runs, 1);
    }
    EXPECT_LE(concurrency.most, kMaxWorkers);
    EXPECT_GE(concurrency.most, 1);
}

// Each producer adds one task and waits for it before the next, so the pool drains again and
// again and workers leave just as new tasks come: no task may be stranded without a worker.
TEST_F(CTaskPoolThreadTest, TasksAddedWhileTheLastWorkerLeavesStillRun) {
    constexpr int kProducers = 4;
    constexpr int kCycles = 1000;
    constexpr int kMaxWorkers = 2;
    Concurrency concurrency;
    IdleRecorder owner;
    CTaskPool pool;
    pool.SetMaxWorkers(kMaxWorkers);
    pool.SetOwnerWindow(owner.Handle());
    std::atomic<int> stranded{0};
    OnThreads(kProducers, [&](int t) {
        for (int i = 0; i < kCycles; ++i) {
            const auto task = std::make_shared<ProbeTask>(false, true, &concurrency);
            pool.AddTask(std::to_wstring(t) + L":" + std::to_wstring(i), task);
            if (!task->finished.Wait() || task->runs != 1) {
                ++stranded;
                return;
            }
        }
    });
    EXPECT_EQ(stranded, 0);
    EXPECT_LE(concurrency.most, kMaxWorkers);
    EXPECT_TRUE(pool.CancelAll(true));
    EXPECT_EQ(pool.GetLiveWorkers(), 0);
    // Every batch the pool finished was announced with 1956 then 1957, and nothing else came.
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    const auto& entries = owner.entries;
    ASSERT_FALSE(entries.empty());
    ASSERT_EQ(entries.size() % 2, 0u);
    for (size_t i = 0; i < entries.size(); i += 2) {
        EXPECT_EQ(entries[i].message, CTaskPool::kMsgWorkersIdle);
        EXPECT_EQ(entries[i + 1].message, CTaskPool::kMsgWorkersGone);
    }
}

// Cancels from other threads race with the workers taking the same tasks: each task either ran
// or was cancelled before it ran, never both, never neither.
TEST_F(CTaskPoolThreadTest, CancelsRacingWithWorkersLeaveEachTaskRunOrCancelled) {
    constexpr int kTasks = 2000;
    CTaskPool pool;
    pool.SetMaxWorkers(4);
    std::vector<std::shared_ptr<ProbeTask>> tasks;
    for (int i = 0; i < kTasks; ++i) tasks.push_back(std::make_shared<ProbeTask>());
    OnThreads(3, [&](int t) {
        for (int i = 0; i < kTasks; ++i) {
            const std::wstring name = std::to_wstring(i);
            if (t == 0) pool.AddTask(name, tasks[i]);
            if (t != 0 && i % 3 == t) pool.CancelTask(name);
        }
    });
    pool.CancelAll(true);
    for (int i = 0; i < kTasks; ++i) {
        const auto& task = tasks[i];
        SCOPED_TRACE(i);
        const bool cancelledUnrun = task->runs == 0 && task->cancels == 1 && task->GetState() == ITask::kCancelled;
        const bool ran = task->runs == 1 && (task->GetState() & ITask::kRunning);
        EXPECT_TRUE(cancelledUnrun || ran) << "runs " << task->runs << " cancels " << task->cancels << " state "
                                           << task->GetState();
    }
    EXPECT_TRUE(pool.GetTaskNames().empty());
}
