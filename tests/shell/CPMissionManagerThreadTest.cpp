/*
 * Checks that a mission manager stays consistent while the test's thread, acting as the UI,
 * cancels, removes and queues items that a worker is running. Probe missions from the factory can
 * be held mid-run, cancelled or given a return code; the recorder notes each 1045 and runs an
 * optional handler during the pump. A per-item message is sent, so the worker waits until the
 * handler returns, whereas the run's end is posted. The race tests repeat many rounds on one
 * manager and count from where a round began or by item address.
 */
#include "CPMissionManager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <thread>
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

class CPMissionManagerThreadTest : public testing_support::CleanQueueTest {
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
        for (size_t i = 0; i + 1 < recorder.entries.size(); ++i) EXPECT_FALSE(recorder.entries[i].posted);
        EXPECT_EQ(manager.runningWorkers, 0);
    }

    static void ExpectIdle(const Item& item) {
        EXPECT_EQ(item.stage, StageIdle);
        EXPECT_EQ(item.missionState, MissionNone);
        EXPECT_EQ(item.progress, 0.0);
    }

    static std::vector<ItemPtr> NewItems(int count) {
        std::vector<ItemPtr> items;
        for (int i = 0; i < count; ++i) items.push_back(NewItem(std::to_wstring(i)));
        return items;
    }

    // Every mission that ran was reported once per run, and nothing else was.
    void ExpectReportsMatchRuns(const std::vector<ItemPtr>& items) {
        // operator[] yields 0 for an item that was never reported, which must match zero runs.
        // Both counts are kept by address over the whole test, so they still agree when a later
        // round's item lands on a freed address: one run in each of two rounds gives 2 and 2.
        std::map<const Item*, int> reported;
        for (const Item* item : Finished()) ++reported[item];
        for (const auto& item : items) EXPECT_EQ(reported[item.get()], factory.Runs(item.get()));
        EXPECT_EQ(manager.runningWorkers, 0);
    }

    ProbeFactory<Item> factory;
    MissionRecorder recorder;
    CPMissionManager<Item> manager{&factory};  // destroyed first
};

}  // namespace

TEST_F(CPMissionManagerThreadTest, QueuedItemsRunAndReportInOrderThenTheRunEnds) {
    const ItemPtr a = NewItem(L"a"), b = NewItem(L"b"), c = NewItem(L"c");
    factory.Hold(a.get());  // all three are queued before anything finishes
    for (const auto& item : {a, b, c}) manager.AddMission(item);
    EXPECT_EQ(manager.runningWorkers, 1);
    for (const auto& item : {b, c}) {
        // b and c have not run yet, as a holds the single worker; being queued is enough for a row
        // to show as working.
        EXPECT_EQ(item->stage, StageWorking);
        EXPECT_EQ(item->missionState, MissionActive);
    }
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

TEST_F(CPMissionManagerThreadTest, AddingAQueuedItemAgainChangesNothing) {
    const ItemPtr a = NewItem(L"a"), b = NewItem(L"b");
    factory.Hold(a.get());
    manager.AddMission(a);
    manager.AddMission(b);
    // These marks stand for whatever a row shows at the time. If the second AddMission built a
    // mission or reset the item, Created would be 3 or a mark would be gone.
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

TEST_F(CPMissionManagerThreadTest, AnItemIsNotQueuedAgainWhileItRunsButMayBeOnceRunReturned) {
    const ItemPtr a = NewItem(L"a");
    factory.Hold(a.get());
    manager.AddMission(a);
    ASSERT_TRUE(factory.WaitRuns(a.get()));
    manager.AddMission(a);  // pressed again while it converts
    EXPECT_EQ(factory.Created(), 1);
    // Only the first report queues a again: requeued goes from 0 to 1 there and from 1 to 2 at the
    // second report, which adds nothing, so the run can end. The lParam test keeps the run-end
    // message from counting.
    int requeued = 0;
    recorder.OnMessage([&](const MissionRecorder::Entry& e) {
        if (e.lParam == 0 && requeued++ == 0) manager.AddMission(a);  // Run has returned by now
    });
    factory.Release(a.get());
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(factory.Runs(a.get()), 2);
    EXPECT_EQ(Finished(), (Items{a.get(), a.get()}));
    ExpectOneRunEndLast();
}

TEST_F(CPMissionManagerThreadTest, CancellingAQueuedItemResetsItWithoutAMessage) {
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

TEST_F(CPMissionManagerThreadTest, CancellingAnItemWithNoMissionChangesNothing) {
    const ItemPtr a = NewItem(L"a");
    a->stage = StageDone;
    a->progress = 100.0;
    manager.CancelMission(a.get());
    manager.CancelMission(nullptr);
    EXPECT_EQ(a->stage, StageDone);
    EXPECT_EQ(a->progress, 100.0);
    EXPECT_EQ(manager.runningWorkers, 0);
    MSG msg{};
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_TRUE(recorder.entries.empty());
}

TEST_F(CPMissionManagerThreadTest, CancellingTheRunningItemReportsItCancelled) {
    const ItemPtr a = NewItem(L"a");
    factory.Hold(a.get());  // released only by its Cancel
    manager.AddMission(a);
    ASSERT_TRUE(factory.WaitRuns(a.get()));
    manager.CancelMission(a.get());
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(factory.Cancels(a.get()), 1);
    EXPECT_EQ(a->result, ResultCancelled);
    EXPECT_EQ(Finished(), (Items{a.get()}));
    ExpectOneRunEndLast();
}

TEST_F(CPMissionManagerThreadTest, CancelAllWithOneRunningAndNineQueued) {
    const std::vector<ItemPtr> items = NewItems(10);
    factory.Hold(items[0].get());
    for (const auto& item : items) manager.AddMission(item);
    ASSERT_TRUE(factory.WaitRuns(items[0].get()));
    // Items 1 to 9 are reset inside the call, while item 0 only gets its cancel and still owes a
    // report; that is why the answer is false and exactly one item finishes.
    EXPECT_FALSE(manager.CancelAll());
    for (size_t i = 1; i < items.size(); ++i) ExpectIdle(*items[i]);  // at once, before any message
    EXPECT_TRUE(recorder.entries.empty());
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(factory.Cancels(items[0].get()), 1);
    EXPECT_EQ(items[0]->result, ResultCancelled);
    for (size_t i = 1; i < items.size(); ++i) EXPECT_EQ(factory.Runs(items[i].get()), 0);
    EXPECT_EQ(Finished(), (Items{items[0].get()}));
    ExpectOneRunEndLast();
}

// What Run returns and what it left in the item decide the row's outcome.
TEST_F(CPMissionManagerThreadTest, ANonZeroRunFailsTheItemUnlessItWasCancelled) {
    // A cancel outranks the rest: code 7 after a cancel is no failure. Otherwise error text or a
    // non-zero code fails the item. The code itself is not stored: 7 without text gives errorCode
    // -1 and the general reason, while 7 with text keeps the mission's words and leaves errorCode
    // at 0.
    const struct {
        const char* what;
        int code;
        const wchar_t* text;  // error text the mission leaves
        bool cancel;
        int32_t result;
        int32_t errorCode;
        bool generic;  // the manager gave the general reason
    } kCases[] = {
        {"clean run", 0, L"", false, ResultSucceeded, 0, false},
        {"reason given, zero", 0, L"bad page", false, ResultFailed, 0, false},
        {"non-zero, no reason", 7, L"", false, ResultFailed, -1, true},
        {"non-zero with reason", 7, L"bad page", false, ResultFailed, 0, false},
        {"non-zero after a cancel", 7, L"", true, ResultCancelled, 0, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const ItemPtr a = NewItem(L"a");
        // The inner scope lets go of itemMutex before CancelMission, because std::mutex is not
        // recursive and locking the same item again there could hang. The hooks borrow c, so each
        // case must pump to its run's end before the next one starts.
        factory.onRunEnd = [&](Item& item) {
            {
                std::lock_guard<std::mutex> lock(item.itemMutex);
                item.errorText = c.text;
            }
            if (c.cancel) manager.CancelMission(&item);
        };
        factory.runCode = [&](Item&) { return c.code; };
        manager.AddMission(a);
        ASSERT_TRUE(recorder.PumpUntilRunEnds());
        EXPECT_EQ(a->result, c.result);
        EXPECT_EQ(a->errorCode, c.errorCode);
        if (c.generic) {
            EXPECT_EQ(a->errorText, L"处理失败");
            EXPECT_EQ(a->stage, StageFailed);
        } else {
            EXPECT_EQ(a->errorText, c.text);
        }
    }
    EXPECT_EQ(recorder.RunEndCount(), 5);
}

// The user presses cancel while the mission is returning, then removes the row: one report, no
// hang, and the item lives until that report was handled.
TEST_F(CPMissionManagerThreadTest, ACancelAtTheInstantAMissionEndsReportsOnce) {
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        // Earlier rounds leave two entries each, so round 3 starts at first = 6 and looks at
        // entries 6 and 7 only.
        const size_t first = recorder.entries.size();
        ItemPtr a = NewItem(L"a");
        const std::weak_ptr<Item> watch = a;
        const Item* const raw = a.get();
        const int runsBefore = factory.Runs(raw);  // a freed item's address may come back
        factory.Hold(raw);
        manager.AddMission(a);
        // Waiting for runsBefore + 1 matters when the address was used before: with one old run on
        // record, waiting for a first run would return at once, before this mission has started.
        ASSERT_TRUE(factory.WaitRuns(raw, runsBefore + 1));
        // Release and CancelMission race on purpose. Either may end the run first, so the item may
        // have succeeded or been cancelled, and the handler only asks that its result is no longer
        // pending.
        std::thread finisher([&] { factory.Release(raw); });
        manager.CancelMission(raw);
        a->Release();
        a.reset();
        bool alive = false;
        recorder.OnMessage([&](const MissionRecorder::Entry& e) {
            if (e.lParam == 0) alive = !watch.expired() && reinterpret_cast<Item*>(e.wParam)->result != ResultPending;
        });
        ASSERT_TRUE(recorder.PumpUntilRunEnds());
        finisher.join();
        EXPECT_TRUE(alive);
        ASSERT_EQ(recorder.entries.size(), first + 2);  // the item's 1045, then the run's end
        EXPECT_EQ(recorder.entries[first].wParam, reinterpret_cast<WPARAM>(raw));
        EXPECT_FALSE(recorder.entries[first].posted);
        EXPECT_EQ(recorder.entries[first + 1].lParam, 1);
        EXPECT_EQ(manager.runningWorkers, 0);
        EXPECT_TRUE(watch.expired());
    }
}

TEST_F(CPMissionManagerThreadTest, ACancelAfterRunReturnedStillCountsAsCancelled) {
    const ItemPtr a = NewItem(L"a");
    // The hook runs as part of the mission, so CancelMission is entered from the worker. A manager
    // that kept a non-recursive lock across the run would hang here.
    factory.onRunEnd = [this](Item& item) { manager.CancelMission(&item); };
    manager.AddMission(a);
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(factory.Cancels(a.get()), 1);
    EXPECT_EQ(a->result, ResultCancelled);
}

TEST_F(CPMissionManagerThreadTest, AnItemThatIsNotReadyWaitsWhileLaterOnesRun) {
    const ItemPtr a = NewItem(L"a"), b = NewItem(L"b");
    {
        std::lock_guard<std::mutex> lock(a->itemMutex);
        a->ready = false;
    }
    // The worker is still waiting in its send for b when ready is set, so it may not hold a's
    // itemMutex across that send, or this lock would never be granted.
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

TEST_F(CPMissionManagerThreadTest, AMissionOfARemovedRowIsDroppedUnrun) {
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

TEST_F(CPMissionManagerThreadTest, TheItemOutlivesItsRowUntilItsMessageWasHandled) {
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
        // shared_from_this() needs a living owner; with the row's pointer gone, only the manager's
        // side can supply one, and it has to do so until the handler returns.
        aliveInHandler = !watch.expired() && item->result == ResultCancelled && item->shared_from_this().get() == item;
    });
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_TRUE(aliveInHandler);
    EXPECT_TRUE(watch.expired());
}

TEST_F(CPMissionManagerThreadTest, TheHandlerMayQueueMoreAndANewRunStartsAfterTheEnd) {
    const ItemPtr a = NewItem(L"a"), b = NewItem(L"b"), c = NewItem(L"c");
    recorder.OnMessage([&](const MissionRecorder::Entry& e) {
        // c is added while the send for a is still open, so the worker cannot have run dry, and c
        // joins the same run behind b.
        if (e.wParam == reinterpret_cast<WPARAM>(a.get())) manager.AddMission(c);
    });
    factory.Hold(a.get());
    manager.AddMission(a);
    manager.AddMission(b);
    factory.Release(a.get());
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(Finished(), (Items{a.get(), b.get(), c.get()}));
    ExpectOneRunEndLast();

    recorder.OnMessage({});
    manager.AddMission(a);
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(recorder.RunEndCount(), 2);
    EXPECT_EQ(factory.Runs(a.get()), 2);
}

TEST_F(CPMissionManagerThreadTest, DestructionDeletesQueuedMissionsAndWaitsForTheWorker) {
    const ItemPtr a = NewItem(L"a"), b = NewItem(L"b");
    {
        std::lock_guard<std::mutex> lock(b->itemMutex);
        // An item that is not ready is not taken, so b is sure to be still queued when the
        // destructor runs, and zero runs show that it was deleted instead.
        b->ready = false;  // keeps the worker looking until the manager goes
    }
    {
        CPMissionManager<Item> local(&factory);
        local.AddMission(a);
        local.AddMission(b);
        ASSERT_TRUE(factory.WaitRuns(a.get()));
    }  // serves a's 1045 while it waits
    EXPECT_EQ(factory.Runs(b.get()), 0);
    EXPECT_EQ(Finished(), (Items{a.get()}));
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
}

// The UI thread cancels rows while the worker takes, runs and reports them.
TEST_F(CPMissionManagerThreadTest, CancelsRaceWithTheWorker) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const auto items = NewItems(30);
        for (const auto& item : items) manager.AddMission(item);
        // Cancels 29, 26 and so on down to 2, ten items, starting at the far end while the worker
        // takes from the front, so that the two can meet somewhere in the queue. i is an int
        // because it has to drop below 0 to end the loop.
        for (int i = 29; i >= 0; i -= 3) manager.CancelMission(items[static_cast<size_t>(i)].get());
        if (round % 2 == 0) manager.CancelAll();
        ASSERT_TRUE(recorder.PumpUntilRunEnds());
        ExpectReportsMatchRuns(items);
        for (const auto& item : items) {
            // Run counts only grow, so 0 means this item was cancelled while queued, and its row
            // must be idle again.
            if (factory.Runs(item.get()) == 0) {
                EXPECT_EQ(item->stage, StageIdle);
            }
        }
    }
    EXPECT_EQ(recorder.RunEndCount(), 20);
}

// Rows are cancelled, removed and queued again from the handler while the list lets go of them.
TEST_F(CPMissionManagerThreadTest, HandlerCancelsQueuesAndRemovesWhileTheWorkerRuns) {
    auto items = NewItems(40);
    std::vector<std::weak_ptr<Item>> watch(items.begin(), items.end());
    int handled = 0;
    recorder.OnMessage([&](const MissionRecorder::Entry& e) {
        if (e.lParam != 0) return;
        ++handled;
        auto* item = reinterpret_cast<Item*>(e.wParam);
        EXPECT_NE(item->result, ResultPending);
        // The first report gives next = 1, so row 1 is removed and row 8 is added again, which
        // changes nothing while it is still queued. At report 10 row 10 goes, CancelAll empties
        // the queue and row 17 is added; report 14 adds row 21, the last one. From report 15 on
        // nothing is added, so the run can end.
        const size_t next = static_cast<size_t>(handled) % items.size();
        if (items[next]) {
            items[next]->Release();
            items[next].reset();  // removed from the list: queued or not
        }
        if (handled == 10) manager.CancelAll();
        if (handled < 15 && items[(next + 7) % items.size()]) manager.AddMission(items[(next + 7) % items.size()]);
    });
    for (const auto& item : items) manager.AddMission(item);
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    // CancelAll and the AddMission calls after it happen inside a send, with the worker still
    // alive, so they must not split the run in two.
    EXPECT_EQ(recorder.RunEndCount(), 1);
    EXPECT_EQ(manager.runningWorkers, 0);
    items.clear();
    for (const auto& w : watch) EXPECT_TRUE(w.expired());  // the manager kept nothing
}

// With two slots the second-to-last loop that ends must not announce the end: one run-finished
// 1045, after every item's own.
TEST_F(CPMissionManagerThreadTest, TwoSlotsEndTheRunWithExactlyOneFinalMessage) {
    CPMissionManager<Item> twoSlots(&factory, 2);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const size_t first = recorder.entries.size();
        const auto items = NewItems(12);
        for (const auto& item : items) twoSlots.AddMission(item);
        // In rounds 0, 3, 6 and so on, item 5 may be waiting, running or done when the cancel
        // comes; each case must still lead to a single end.
        if (round % 3 == 0) twoSlots.CancelMission(items[5].get());
        ASSERT_TRUE(recorder.PumpUntilRunEnds());
        // With two workers the order of reports is open, so only their kind is checked: whatever
        // this round added from first on is a per-item message, except the last entry.
        ASSERT_GT(recorder.entries.size(), first);
        EXPECT_EQ(recorder.entries.back().lParam, 1);
        for (size_t i = first; i + 1 < recorder.entries.size(); ++i) EXPECT_EQ(recorder.entries[i].lParam, 0);
        EXPECT_EQ(twoSlots.runningWorkers, 0);
    }
    EXPECT_EQ(recorder.RunEndCount(), 20);
}
