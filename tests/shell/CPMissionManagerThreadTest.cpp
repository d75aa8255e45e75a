#include "CPMissionManager.h"

#include <gtest/gtest.h>

#include <map>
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

class CPMissionManagerThreadTest : public testing_support::CleanQueueTest {
protected:
    std::vector<ItemPtr> NewItems(int count) {
        std::vector<ItemPtr> items;
        for (int i = 0; i < count; ++i) items.push_back(std::make_shared<Item>(L"/none/" + std::to_wstring(i) + L".pdf"));
        return items;
    }

    // Every mission that ran was reported once per run, and nothing else was.
    void ExpectReportsMatchRuns(const std::vector<ItemPtr>& items) {
        std::map<const Item*, int> reported;
        for (const Item* item : recorder.FinishedItems<Item>()) ++reported[item];
        for (const auto& item : items) EXPECT_EQ(reported[item.get()], factory.Runs(item.get()));
        EXPECT_EQ(manager.runningWorkers, 0);
    }

    ProbeFactory<Item> factory;
    MissionRecorder recorder;
    CPMissionManager<Item> manager{&factory};
};

}  // namespace

// The UI thread cancels rows while the worker takes, runs and reports them.
TEST_F(CPMissionManagerThreadTest, CancelsRaceWithTheWorker) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        const auto items = NewItems(30);
        for (const auto& item : items) manager.AddMission(item);
        for (int i = 29; i >= 0; i -= 3) manager.CancelMission(items[static_cast<size_t>(i)].get());
        if (round % 2 == 0) manager.CancelAll();
        ASSERT_TRUE(recorder.PumpUntilRunEnds());
        ExpectReportsMatchRuns(items);
        for (const auto& item : items) {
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
    EXPECT_EQ(recorder.RunEndCount(), 1);
    EXPECT_EQ(manager.runningWorkers, 0);
    items.clear();
    for (const auto& w : watch) EXPECT_TRUE(w.expired());  // the manager kept nothing
}
