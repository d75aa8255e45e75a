/*
 * Drives a pool that runs named tasks on worker threads and posts messages to an owner window when
 * the workers run out of work. Probe tasks can be held inside their run, which lets a test fix
 * what is running and what is still queued before it acts. The test thread owns the window, so it
 * has to pump messages to see the pool finish. Run and cancel counts are compared after the pool
 * has drained or its workers were joined.
 */
#include "CTaskPool.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MessagePump.h"
#include "TaskProbe.h"
#include "TestWindow.h"

using testing_support::DiscardPendingMessages;
using testing_support::IdleRecorder;
using testing_support::ProbeTask;
using testing_support::TestWindow;

namespace {

// A pool whose owner is a recording window of the test thread.
class CTaskPoolTest : public ::testing::Test {
protected:
    CTaskPoolTest() { pool.SetOwnerWindow(owner.Handle()); }
    // The message queue belongs to the thread and is shared by all tests on it, so leftovers must
    // not be taken for this test's messages.
    void SetUp() override { DiscardPendingMessages(); }
    void TearDown() override { DiscardPendingMessages(); }

    // Queues a task that holds its worker until released (or cancelled, when that releases it)
    // and waits until it runs.
    std::shared_ptr<ProbeTask> StartHeld(const wchar_t* name, bool cancelReleases = true) {
        auto task = std::make_shared<ProbeTask>(true, cancelReleases);
        pool.AddTask(name, task);
        // Without this wait the task might still be pending, and tasks added next could not be
        // relied on to stay behind it.
        EXPECT_TRUE(task->started.Wait());
        return task;
    }

    IdleRecorder owner;
    CTaskPool pool;  // destroyed before its owner window
};

std::vector<UINT> Messages(const std::vector<IdleRecorder::Entry>& entries) {
    std::vector<UINT> messages;
    for (const auto& e : entries) messages.push_back(e.message);
    return messages;
}

}  // namespace

TEST_F(CTaskPoolTest, AddingAQueuedOrRunningNameDoesNothing) {
    // A single worker is the default, so while "a" is held everything added later stays pending.
    const auto running = StartHeld(L"a");
    const auto pending = std::make_shared<ProbeTask>();
    const auto otherRunning = std::make_shared<ProbeTask>();
    const auto otherPending = std::make_shared<ProbeTask>();
    pool.AddTask(L"b", pending);
    pool.AddTask(L"a", otherRunning);
    pool.AddTask(L"b", otherPending);
    EXPECT_EQ(pool.GetTask(L"a"), running);
    EXPECT_EQ(pool.GetTask(L"b"), pending);
    EXPECT_EQ(pool.GetTaskNames(), (std::vector<std::wstring>{L"a", L"b"}));
    running->Release();
    ASSERT_TRUE(owner.PumpUntilGone(&pool));
    EXPECT_EQ(pending->runs, 1);
    // The duplicates were dropped, not put off: neither ran even after the queue had emptied.
    EXPECT_EQ(otherRunning->runs + otherPending->runs, 0);
    EXPECT_FALSE(pool.HasTask(L"a"));
}

TEST_F(CTaskPoolTest, CancellingAPendingTaskRemovesItAndNeverRunsIt) {
    const auto running = StartHeld(L"run");
    const auto pending = std::make_shared<ProbeTask>();
    pool.AddTask(L"wait", pending);
    EXPECT_TRUE(pool.CancelTask(L"wait"));
    EXPECT_FALSE(pool.HasTask(L"wait"));
    // The pool calls Cancel on the task itself besides taking it out of the queue.
    EXPECT_EQ(pending->cancels, 1);
    EXPECT_EQ(pending->GetState(), ITask::kCancelled);
    // The task has left the list, so a second cancel finds nothing, just like a name that was
    // never added.
    EXPECT_FALSE(pool.CancelTask(L"wait"));
    EXPECT_FALSE(pool.CancelTask(L"never added"));
    running->Release();
    ASSERT_TRUE(owner.PumpUntilGone(&pool));
    EXPECT_EQ(pending->runs, 0);
    EXPECT_EQ(pending->cancels, 1);
}

TEST_F(CTaskPoolTest, CancellingARunningTaskKeepsItListedUntilItsRunReturns) {
    const auto running = StartHeld(L"run", false);  // its Cancel only notes the request
    EXPECT_TRUE(pool.CancelTask(L"run"));
    EXPECT_EQ(running->cancels, 1);
    EXPECT_TRUE(pool.HasTask(L"run"));
    // States are bit flags: a running task that was cancelled carries both until its run returns.
    EXPECT_EQ(running->GetState(), ITask::kRunning | ITask::kCancelled);
    EXPECT_FALSE(running->finished.IsSet());
    running->Release();
    ASSERT_TRUE(owner.PumpUntilGone(&pool));
    EXPECT_FALSE(pool.HasTask(L"run"));
    EXPECT_EQ(running->runs, 1);
}

TEST_F(CTaskPoolTest, WithOneWorkerTasksRunInOrderAndTheIdleMessagesComeOnceAtTheEnd) {
    // Records how many tasks were inside their run at the same moment; most is the peak.
    testing_support::Concurrency concurrency;
    std::mutex orderMutex;
    std::vector<int> order;
    std::vector<std::shared_ptr<ProbeTask>> tasks;
    for (int i = 0; i < 3; ++i) {
        // Only the first task is held. Each callback notes its index, which is copied because the
        // loop goes on.
        tasks.push_back(std::make_shared<ProbeTask>(i == 0, true, &concurrency, [&, i] {
            std::lock_guard<std::mutex> lock(orderMutex);
            order.push_back(i);
        }));
    }
    int ranWhenIdle = -1;
    // Reads the counters at the moment the idle message is handled, so 3 shows that it came after
    // the last run and not between tasks.
    owner.OnMessage([&](const IdleRecorder::Entry& e) {
        if (e.message == CTaskPool::kMsgWorkersIdle) ranWhenIdle = tasks[0]->runs + tasks[1]->runs + tasks[2]->runs;
    });
    pool.SetIdleWParam(77);
    // The first task holds the only worker until all three are queued.
    pool.AddTask(L"3", tasks[0]);
    // The names descend while the expected order is 0, 1, 2, so this tells queue order from name
    // order.
    pool.AddTask(L"2", tasks[1]);
    pool.AddTask(L"1", tasks[2]);
    tasks[0]->Release();
    ASSERT_TRUE(owner.PumpUntilGone(&pool));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(concurrency.most, 1);
    EXPECT_EQ(ranWhenIdle, 3);
    // Exactly one of each, in this order, for the whole batch of three tasks.
    EXPECT_EQ(Messages(owner.entries), (std::vector<UINT>{1956, 1957}));
    for (const auto& e : owner.entries) {
        EXPECT_EQ(e.wParam, 77u);
        // The pool's address travels in lParam, so a window that owns several pools can tell them
        // apart.
        EXPECT_EQ(e.lParam, reinterpret_cast<LPARAM>(&pool));
    }
    EXPECT_EQ(pool.GetLiveWorkers(), 0);
    EXPECT_EQ(pool.GetActiveWorkers(), 0);
}

TEST_F(CTaskPoolTest, LookUpsByNameIndexAndState) {
    const auto first = StartHeld(L"m");
    const auto z = std::make_shared<ProbeTask>();
    pool.AddTask(L"z", z);
    pool.AddTask(L"a", std::make_shared<ProbeTask>());
    pool.AddTask(L"k", std::make_shared<ProbeTask>());
    // Names come sorted; indexes follow the queue.
    EXPECT_EQ(pool.GetTaskNames(), (std::vector<std::wstring>{L"a", L"k", L"m", L"z"}));
    // The queue is m, z, a, k, with the running task still at index 0; index 4 is past the end and
    // gives null.
    EXPECT_EQ(pool.GetTaskAt(0), first);
    EXPECT_EQ(pool.GetTaskAt(1), z);
    EXPECT_EQ(pool.GetTaskAt(4), nullptr);
    EXPECT_EQ(pool.FindTaskByState(ITask::kPending), z);
    EXPECT_EQ(pool.FindTaskByState(ITask::kRunning), first);
    // The state is compared as a whole, not bit by bit; otherwise this would find the running or a
    // pending task.
    EXPECT_EQ(pool.FindTaskByState(ITask::kRunning | ITask::kPending), nullptr);
    // A missing name throws a pointer to wide text and no exception object, so a handler for
    // std::exception would not catch it.
    try {
        pool.GetTask(L"missing");
        ADD_FAILURE() << "no throw";
    } catch (const wchar_t* text) {
        EXPECT_STREQ(text, L"call WqVector<KEY, VALUE>::Get(KEY key):\n在数组中找不到对应的key");
    }
    // Removing by object takes exactly that element out; an unknown object changes nothing.
    pool.RemoveTask(z);
    pool.RemoveTask(std::make_shared<ProbeTask>());
    EXPECT_EQ(pool.GetTaskNames(), (std::vector<std::wstring>{L"a", L"k", L"m"}));
    // The held task is released by its own Cancel, which is what lets the join return.
    EXPECT_TRUE(pool.CancelAll(true));
    EXPECT_EQ(z->runs, 0);
}

TEST_F(CTaskPoolTest, WithoutALiveOwnerNothingIsPosted) {
    // Takes the handle of a window that is destroyed at the end of the block, leaving a non-null
    // handle without a window.
    HWND dead = nullptr;
    {
        TestWindow gone;
        dead = gone.Handle();
    }
    for (HWND window : {static_cast<HWND>(nullptr), dead}) {
        CTaskPool silent;
        silent.SetOwnerWindow(window);
        const auto task = std::make_shared<ProbeTask>();
        silent.AddTask(L"t", task);
        ASSERT_TRUE(task->finished.Wait());
        // The join comes before the second pool starts, so a message from the silent pool would
        // already be in the queue and be picked up by the pump below.
        silent.CancelAll(true);  // every worker has left, and posted whatever it would
        // A pool with a live owner posts after them, into the same queue.
        CTaskPool loud;
        loud.SetOwnerWindow(owner.Handle());
        loud.AddTask(L"t", std::make_shared<ProbeTask>());
        ASSERT_TRUE(owner.PumpUntilGone(&loud));
        for (const auto& e : owner.TakeNew()) EXPECT_EQ(e.lParam, reinterpret_cast<LPARAM>(&loud));
    }
}

TEST_F(CTaskPoolTest, CancelAllWithoutJoinCancelsEverythingAndReturnsAtOnce) {
    // This task does not end when cancelled and is released only further down, so a CancelAll that
    // waited would hang here.
    const auto running = StartHeld(L"r", false);
    const auto pending1 = std::make_shared<ProbeTask>();
    const auto pending2 = std::make_shared<ProbeTask>();
    pool.AddTask(L"p1", pending1);
    pool.AddTask(L"p2", pending2);
    EXPECT_TRUE(pool.CancelAll(false));
    // Returned while the running task is still inside Run.
    EXPECT_FALSE(running->finished.IsSet());
    EXPECT_EQ(running->cancels, 1);
    EXPECT_EQ(running->GetState(), ITask::kRunning | ITask::kCancelled);
    // Pending tasks leave the list at once; the running one stays until its run returns.
    EXPECT_EQ(pool.GetTaskNames(), std::vector<std::wstring>{L"r"});
    for (const auto& p : {pending1, pending2}) {
        EXPECT_EQ(p->cancels, 1);
        EXPECT_EQ(p->GetState(), ITask::kCancelled);
    }
    running->Release();
    ASSERT_TRUE(owner.PumpUntilGone(&pool));
    EXPECT_TRUE(pool.GetTaskNames().empty());
    EXPECT_EQ(pending1->runs + pending2->runs, 0);
}

TEST_F(CTaskPoolTest, CancelAllWithJoinWaitsForTheWorkersAndEmptiesTheQueue) {
    // Two workers let both held tasks run side by side, so the third is sure to be pending.
    pool.SetMaxWorkers(2);
    const auto first = StartHeld(L"1");
    const auto second = StartHeld(L"2");
    const auto pending = std::make_shared<ProbeTask>();
    pool.AddTask(L"3", pending);
    // Joining works only because these tasks end when cancelled; one that ignored the request
    // would block the call.
    EXPECT_TRUE(pool.CancelAll(true));
    // Both runs ended (their Cancel released them) before the workers were joined.
    EXPECT_TRUE(first->finished.IsSet());
    EXPECT_TRUE(second->finished.IsSet());
    EXPECT_EQ(pending->runs, 0);
    EXPECT_TRUE(pool.GetTaskNames().empty());
    EXPECT_EQ(pool.GetLiveWorkers(), 0);
    // The pool works again afterwards.
    const auto later = std::make_shared<ProbeTask>();
    // Cancelling is no shutdown: a new task gets a new worker even though none was left.
    pool.AddTask(L"later", later);
    EXPECT_TRUE(later->finished.Wait());
}

TEST_F(CTaskPoolTest, DestroyingThePoolCancelsAndWaits) {
    // The test keeps its own shared pointers, so the counters can be read after the pool is gone.
    const auto running = std::make_shared<ProbeTask>(true);
    const auto pending = std::make_shared<ProbeTask>();
    {
        CTaskPool scoped;
        scoped.AddTask(L"r", running);
        ASSERT_TRUE(running->started.Wait());
        scoped.AddTask(L"p", pending);
    }
    // The destructor returned only after the running task had ended, so no worker is left using a
    // destroyed pool.
    EXPECT_TRUE(running->finished.IsSet());
    EXPECT_EQ(running->cancels, 1);
    EXPECT_EQ(pending->cancels, 1);
    EXPECT_EQ(pending->runs, 0);
}
