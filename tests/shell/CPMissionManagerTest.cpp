/*
 * Drives a mission manager with probe missions and checks which items run, in what order, and what
 * the UI thread is told. AddMission hands an item to a background worker, which sends 1045 with
 * the item in wParam and lParam 0 after a run, then posts one 1045 with lParam 1 when nothing is
 * left. Most tests hold a run through the factory to freeze the queue, act on it, let it go and
 * pump until the run's end. Sent messages arrive only when the test's thread looks for messages,
 * so state before the pump can be checked without racing the handler.
 */
#include "CPMissionManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ConvertItem.h"
#include "MessagePump.h"
#include "MissionProbe.h"

using testing_support::MissionRecorder;
using testing_support::ProbeFactory;

namespace {

using Item = ConvertItem;
using ItemPtr = std::shared_ptr<Item>;
using Items = std::vector<const Item*>;

class CPMissionManagerTest : public testing_support::CleanQueueTest {
protected:
    static ItemPtr NewItem(const std::wstring& name) { return std::make_shared<Item>(L"/none/" + name + L".pdf"); }

    Items Finished() const { return recorder.FinishedItems<Item>(); }

    // The one run-finished 1045 came last and through the queue; the per-item ones were sent.
    void ExpectOneRunEndLast() const {
        ASSERT_FALSE(recorder.entries.empty());
        EXPECT_EQ(recorder.RunEndCount(), 1);
        EXPECT_EQ(recorder.entries.back().lParam, 1);
        EXPECT_EQ(recorder.entries.back().wParam, 0u);
        EXPECT_TRUE(recorder.entries.back().posted);
        // With three items there are four entries: 0 to 2 must have been sent and 3 posted.
        // Writing i + 1 < size() avoids the wrap-around that size() - 1 has on an empty list.
        for (size_t i = 0; i + 1 < recorder.entries.size(); ++i) EXPECT_FALSE(recorder.entries[i].posted);
        EXPECT_EQ(manager.runningWorkers, 0);
    }

    static void ExpectIdle(const Item& item) {
        EXPECT_EQ(item.stage, StageIdle);
        EXPECT_EQ(item.missionState, MissionNone);
        EXPECT_EQ(item.progress, 0.0);
    }

    // Members are destroyed in reverse order. The manager uses the factory, and its destructor can
    // still deliver a message to the recorder, so it must stay declared after both.
    ProbeFactory<Item> factory;
    MissionRecorder recorder;
    CPMissionManager<Item> manager{&factory};  // destroyed first
};

}  // namespace

TEST_F(CPMissionManagerTest, QueuedItemsRunAndReportInOrderThenTheRunEnds) {
    const ItemPtr a = NewItem(L"a"), b = NewItem(L"b"), c = NewItem(L"c");
    factory.Hold(a.get());  // all three are queued before anything finishes
    for (const auto& item : {a, b, c}) manager.AddMission(item);
    EXPECT_EQ(manager.runningWorkers, 1);
    for (const auto& item : {b, c}) {
        EXPECT_EQ(item->stage, StageWorking);
        EXPECT_EQ(item->missionState, MissionActive);
    }
    // Set while a is held, so no run can reach the hook before it is in place. The error text a
    // mission leaves behind is what turns its result into a failure.
    factory.onRunEnd = [](Item& item) {
        if (item.title == L"b") item.errorText = L"failed";
    };
    factory.Release(a.get());
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(factory.RunOrder(), (Items{a.get(), b.get(), c.get()}));
    EXPECT_EQ(Finished(), (Items{a.get(), b.get(), c.get()}));
    ExpectOneRunEndLast();
    EXPECT_EQ(a->result, ResultSucceeded);
    EXPECT_EQ(b->result, ResultFailed);
    EXPECT_EQ(c->result, ResultSucceeded);
}

TEST_F(CPMissionManagerTest, AddingAQueuedItemAgainChangesNothing) {
    const ItemPtr a = NewItem(L"a"), b = NewItem(L"b");
    factory.Hold(a.get());
    manager.AddMission(a);
    manager.AddMission(b);
    // Marks on b that a reset during the second AddMission would wipe. Created staying at 2 shows
    // that no third mission was made either.
    b->errorCode = 9;
    b->errorText = L"kept";
    b->stage = StageFailed;
    manager.AddMission(b);
    EXPECT_EQ(factory.Created(), 2);
    EXPECT_EQ(b->errorCode, 9);
    EXPECT_EQ(b->errorText, L"kept");
    EXPECT_EQ(b->stage, StageFailed);
    factory.Release(a.get());
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(factory.Runs(b.get()), 1);
    EXPECT_EQ(Finished(), (Items{a.get(), b.get()}));
}

TEST_F(CPMissionManagerTest, AnItemQueuedWhileItRunsRunsAgainAfterwards) {
    const ItemPtr a = NewItem(L"a");
    factory.Hold(a.get());
    manager.AddMission(a);
    ASSERT_TRUE(factory.WaitRuns(a.get()));
    manager.AddMission(a);  // the running mission is no longer queued
    EXPECT_EQ(factory.Created(), 2);
    factory.Release(a.get());
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(factory.Runs(a.get()), 2);
    EXPECT_EQ(Finished(), (Items{a.get(), a.get()}));
    ExpectOneRunEndLast();
}

TEST_F(CPMissionManagerTest, CancellingAQueuedItemResetsItWithoutAMessage) {
    const ItemPtr a = NewItem(L"a"), b = NewItem(L"b"), c = NewItem(L"c");
    factory.Hold(a.get());
    for (const auto& item : {a, b, c}) manager.AddMission(item);
    b->progress = 30.0;
    manager.CancelMission(b.get());
    ExpectIdle(*b);
    EXPECT_EQ(factory.Cancels(b.get()), 0);  // never ran, so never asked to stop
    factory.Release(a.get());
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(factory.Runs(b.get()), 0);
    EXPECT_EQ(Finished(), (Items{a.get(), c.get()}));
    EXPECT_EQ(b->result, ResultPending);
    ExpectOneRunEndLast();
}

TEST_F(CPMissionManagerTest, CancellingAnItemWithNoMissionChangesNothing) {
    const ItemPtr a = NewItem(L"a");
    a->stage = StageDone;
    a->progress = 100.0;
    manager.CancelMission(a.get());
    manager.CancelMission(nullptr);
    EXPECT_EQ(a->stage, StageDone);
    EXPECT_EQ(a->progress, 100.0);
    EXPECT_EQ(manager.runningWorkers, 0);
    MSG msg{};
    // PeekMessageW also delivers waiting sent messages, so it has to come before the look at
    // recorder.entries; together they rule out both a posted and a sent 1045.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_TRUE(recorder.entries.empty());
}

TEST_F(CPMissionManagerTest, CancellingTheRunningItemReportsItCancelled) {
    const ItemPtr a = NewItem(L"a");
    factory.Hold(a.get());  // released only by its Cancel
    manager.AddMission(a);
    // Without this wait the item might still be queued, and the cancel would quietly reset it
    // instead of reaching the running mission.
    ASSERT_TRUE(factory.WaitRuns(a.get()));
    manager.CancelMission(a.get());
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(factory.Cancels(a.get()), 1);
    EXPECT_EQ(a->result, ResultCancelled);
    EXPECT_EQ(Finished(), (Items{a.get()}));
    ExpectOneRunEndLast();
}

TEST_F(CPMissionManagerTest, CancelAllWithOneRunningAndTwoQueued) {
    const ItemPtr a = NewItem(L"a"), b = NewItem(L"b"), c = NewItem(L"c");
    factory.Hold(a.get());
    for (const auto& item : {a, b, c}) manager.AddMission(item);
    ASSERT_TRUE(factory.WaitRuns(a.get()));
    // CancelAll returns without waiting for a, and gives false while that mission still runs. The
    // report for a cannot be handled before the pump, so entries is still empty below.
    EXPECT_FALSE(manager.CancelAll());
    ExpectIdle(*b);  // at once, before any message
    ExpectIdle(*c);
    EXPECT_TRUE(recorder.entries.empty());
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(factory.Cancels(a.get()), 1);
    EXPECT_EQ(a->result, ResultCancelled);
    EXPECT_EQ(factory.Runs(b.get()) + factory.Runs(c.get()), 0);
    EXPECT_EQ(Finished(), (Items{a.get()}));
    ExpectOneRunEndLast();
}

TEST_F(CPMissionManagerTest, ACancelAfterRunReturnedStillCountsAsCancelled) {
    const ItemPtr a = NewItem(L"a");
    factory.onRunEnd = [this](Item& item) { manager.CancelMission(&item); };
    manager.AddMission(a);
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(factory.Cancels(a.get()), 1);
    EXPECT_EQ(a->result, ResultCancelled);
}

TEST_F(CPMissionManagerTest, AnItemThatIsNotReadyWaitsWhileLaterOnesRun) {
    const ItemPtr a = NewItem(L"a"), b = NewItem(L"b");
    {
        std::lock_guard<std::mutex> lock(a->itemMutex);
        a->ready = false;
    }
    // The report for b is what makes a ready, so a can only come second. The worker reads ready on
    // its own thread, hence the lock. The run must stay open while only a is left, or the pump
    // would return with a unrun.
    recorder.OnMessage([&](const MissionRecorder::Entry& e) {
        if (e.wParam != reinterpret_cast<WPARAM>(b.get())) return;
        std::lock_guard<std::mutex> lock(a->itemMutex);
        a->ready = true;
    });
    manager.AddMission(a);
    manager.AddMission(b);
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(Finished(), (Items{b.get(), a.get()}));
    ExpectOneRunEndLast();
}

TEST_F(CPMissionManagerTest, AMissionOfARemovedRowIsDroppedUnrun) {
    const ItemPtr a = NewItem(L"a");
    ItemPtr b = NewItem(L"b");
    const std::weak_ptr<Item> watchB = b;
    factory.Hold(a.get());
    manager.AddMission(a);
    manager.AddMission(b);
    b->Release();
    b.reset();  // the list let go; the queue still holds it
    EXPECT_FALSE(watchB.expired());
    factory.Release(a.get());
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(Finished(), (Items{a.get()}));
    EXPECT_TRUE(watchB.expired());
    ExpectOneRunEndLast();
}

TEST_F(CPMissionManagerTest, TheItemOutlivesItsRowUntilItsMessageWasHandled) {
    ItemPtr a = NewItem(L"a");
    const std::weak_ptr<Item> watch = a;
    const Item* const raw = a.get();
    factory.Hold(raw);
    manager.AddMission(a);
    ASSERT_TRUE(factory.WaitRuns(raw));
    manager.CancelMission(raw);  // the row shows idle at once and may be removed
    a->Release();
    a.reset();
    bool aliveInHandler = false;
    recorder.OnMessage([&](const MissionRecorder::Entry& e) {
        if (e.lParam != 0) return;
        auto* item = reinterpret_cast<Item*>(e.wParam);
        // The flag starts false, so a report that never comes fails the test too. watch is tested
        // first: once the item has expired, the pointer from wParam must not be followed.
        aliveInHandler = !watch.expired() && item->result == ResultCancelled && item->shared_from_this().get() == item;
    });
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_TRUE(aliveInHandler);
    EXPECT_TRUE(watch.expired());
}

TEST_F(CPMissionManagerTest, TheHandlerMayQueueMoreAndANewRunStartsAfterTheEnd) {
    const ItemPtr a = NewItem(L"a"), b = NewItem(L"b"), c = NewItem(L"c");
    recorder.OnMessage([&](const MissionRecorder::Entry& e) {
        if (e.wParam == reinterpret_cast<WPARAM>(a.get())) manager.AddMission(c);
    });
    factory.Hold(a.get());
    manager.AddMission(a);
    manager.AddMission(b);
    factory.Release(a.get());
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(Finished(), (Items{a.get(), b.get(), c.get()}));
    ExpectOneRunEndLast();

    // The old handler would add c again when a reports a second time. Run ends are counted over
    // the whole test, so the second run brings the count to 2.
    recorder.OnMessage({});
    manager.AddMission(a);
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(recorder.RunEndCount(), 2);
    EXPECT_EQ(factory.Runs(a.get()), 2);
}

TEST_F(CPMissionManagerTest, DestructionDeletesQueuedMissionsAndWaitsForTheWorker) {
    const ItemPtr a = NewItem(L"a"), b = NewItem(L"b");
    {
        std::lock_guard<std::mutex> lock(b->itemMutex);
        b->ready = false;  // keeps the worker looking until the manager goes
    }
    {
        // The destructor has to serve sent messages while it waits: the worker blocks in its send
        // until this thread answers, so a plain join would never return.
        CPMissionManager<Item> local(&factory);
        local.AddMission(a);
        local.AddMission(b);
        // a must have started, or the destructor could delete it with the queue and no report
        // would come.
        ASSERT_TRUE(factory.WaitRuns(a.get()));
    }  // serves a's 1045 while it waits
    EXPECT_EQ(factory.Runs(b.get()), 0);
    EXPECT_EQ(Finished(), (Items{a.get()}));
    // The posted run end outlives the local manager and is taken out here, which keeps it from
    // reaching the next test.
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
}
