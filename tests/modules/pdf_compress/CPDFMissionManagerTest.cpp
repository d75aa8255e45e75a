/*
 * Queues files with the mission manager, cancels or alters some, then pumps the recorded messages
 * until the run ends and compares items, messages and the output folder. Apart from the first
 * test, each begins with a long compression that keeps the manager busy, so that files added later
 * are still waiting when the test acts on them. Results are read after PumpUntilRunEnds, except
 * where a change must be visible at once.
 */
#include "CPDFMissionManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MissionTestSupport.h"

using mission_test::FilesIn;
using mission_test::Wide;

namespace {

namespace fs = std::filesystem;
using ItemPtr = std::shared_ptr<CPDFCompressItem>;
using Items = std::vector<const CPDFCompressItem*>;

class CPDFMissionManagerTest : public mission_test::ManagerFixture {
protected:
    // Queues a long compression and returns once Ghostscript reports its first page.
    ItemPtr StartLongRun() {
        ItemPtr item = Item("long.pdf", "long.pdf");
        manager.AddMission(item);
        // The function returns a value, so a fatal ASSERT can't be used here: after a timeout the
        // test records a failure and carries on with the item.
        EXPECT_TRUE(mission_test::WaitFor([&] { return item->progress > 0.0; }));
        return item;
    }
    Items Finished() const { return recorder.FinishedItems<CPDFCompressItem>(); }
    void ExpectRunEndedOnce() const {
        EXPECT_EQ(recorder.RunEndCount(), 1);
        // Guards back() below. A failure leaves only this helper, not the calling test.
        ASSERT_FALSE(recorder.entries.empty());
        // An lParam of 1 marks the end of the run, and as the last entry it shows that no item
        // reported after it.
        EXPECT_EQ(recorder.entries.back().lParam, 1);
        EXPECT_TRUE(recorder.entries.back().posted);
        EXPECT_EQ(manager.runningWorkers, 0);
    }
    // The state of an item dropped before it started: its result stays pending, whereas a
    // cancelled running item ends as ResultCancelled.
    static void ExpectQueuedReset(const CPDFCompressItem& item) {
        EXPECT_EQ(item.stage, StageIdle);
        EXPECT_EQ(item.missionState, MissionNone);
        EXPECT_EQ(item.progress, 0.0);
        EXPECT_EQ(item.resultText, L"--");
        EXPECT_EQ(item.result, ResultPending);
    }
};

}  // namespace

TEST_F(CPDFMissionManagerTest, ThreeFilesGiveThreeMessagesInQueueOrderThenOnePostedEnd) {
    const ItemPtr a = Item("text.pdf", "a.pdf"), b = Item("fake.pdf", "b.pdf"), c = Item("tiny.pdf", "c.pdf");
    for (const auto& item : {a, b, c}) manager.AddMission(item);
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    // Compares pointers, so both the order and the identity of the items count. The failing b in
    // the middle must neither stop c nor lose its own message.
    EXPECT_EQ(Finished(), (Items{a.get(), b.get(), c.get()}));
    ExpectRunEndedOnce();
    EXPECT_EQ(a->result, ResultSucceeded);
    EXPECT_EQ(b->result, ResultFailed);
    EXPECT_EQ(c->result, ResultSucceeded);
    EXPECT_EQ(FilesIn(m_out.path()), (std::vector<std::string>{"a.pdf", "c.pdf"}));
}

TEST_F(CPDFMissionManagerTest, CancelAllWhileOneRunsAndTwoAreQueued) {
    const ItemPtr running = StartLongRun();
    const ItemPtr b = Item("text.pdf", "b.pdf"), c = Item("text.pdf", "c.pdf");
    manager.AddMission(b);
    manager.AddMission(c);
    EXPECT_FALSE(manager.CancelAll());
    ExpectQueuedReset(*b);  // at once, with no message
    ExpectQueuedReset(*c);
    // The running row shows its work until Ghostscript has stopped, then it is idle.
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(running->stage, StageIdle);
    EXPECT_EQ(running->missionState, MissionNone);
    // Only the item that had started reports; b and c left the queue without a finish message.
    EXPECT_EQ(Finished(), (Items{running.get()}));
    EXPECT_EQ(running->result, ResultCancelled);
    // A cancel isn't an error, so code and text stay empty although Ghostscript was stopped
    // midway.
    EXPECT_EQ(running->errorCode, 0);
    EXPECT_EQ(running->errorText, L"");
    EXPECT_EQ(running->outputPath, L"");
    ExpectRunEndedOnce();
    EXPECT_TRUE(FilesIn(m_out.path()).empty());
    EXPECT_FALSE(gs_test::FindWorkerChild());
}

TEST_F(CPDFMissionManagerTest, AddingAQueuedItemAgainChangesNothing) {
    const ItemPtr running = StartLongRun();
    const ItemPtr b = Item("text.pdf", "b.pdf");
    manager.AddMission(b);
    {
        std::lock_guard<std::mutex> lock(b->itemMutex);
        b->errorCode = 7;  // a mark the second add would clear if it touched the item
    }
    // A second mark: a reset would put progress back to 0.0.
    b->progress = 12.0;
    manager.AddMission(b);
    EXPECT_EQ(b->errorCode, 7);
    EXPECT_EQ(b->progress, 12.0);
    manager.CancelAll();
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    // CancelAll drops b while it still waits, so only the long run reports.
    EXPECT_EQ(Finished(), (Items{running.get()}));
}

TEST_F(CPDFMissionManagerTest, CancellingTheRunningFileLetsTheQueueGoOn) {
    const ItemPtr running = StartLongRun();
    const ItemPtr b = Item("text.pdf", "b.pdf");
    manager.AddMission(b);
    // Cancels one mission only, so b starts next and the run ends after two finish messages, not
    // one.
    manager.CancelMission(running.get());
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(Finished(), (Items{running.get(), b.get()}));
    EXPECT_EQ(running->result, ResultCancelled);
    EXPECT_EQ(b->result, ResultSucceeded);
    EXPECT_EQ(FilesIn(m_out.path()), (std::vector<std::string>{"b.pdf"}));
}

TEST_F(CPDFMissionManagerTest, ASourceDeletedWhileQueuedFailsCleanly) {
    const ItemPtr running = StartLongRun();
    const ItemPtr b = Item("text.pdf", "b.pdf");
    manager.AddMission(b);
    // b is still waiting behind the long run, so its source is gone before its turn comes. The
    // cancel below then lets it start and fail with the input error.
    fs::remove(m_in.path() / "b.pdf");
    manager.CancelMission(running.get());
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(Finished(), (Items{running.get(), b.get()}));
    EXPECT_EQ(b->result, ResultFailed);
    EXPECT_EQ(b->stage, StageFailed);
    EXPECT_EQ(b->errorCode, -1);
    EXPECT_EQ(b->errorText, CPDFCompress::kWordInputError);
    EXPECT_EQ(b->outputPath, L"");
    EXPECT_TRUE(FilesIn(m_out.path()).empty());  // the reserved name went too
}

TEST_F(CPDFMissionManagerTest, SettingsAreCopiedWhenAFileIsQueued) {
    const ItemPtr running = StartLongRun();
    const ItemPtr b = Item("text.pdf", "b.pdf");
    manager.AddMission(b);
    // Changed after b was added but before it starts. If the manager read the settings only at the
    // start, b would land in "later"; instead it goes to the old folder and "later" is never
    // created.
    settings.outputdir = Wide(m_out.path() / "later");  // only files queued from now on go there
    manager.CancelMission(running.get());
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(b->outputPath, Wide(m_out.path() / "b.pdf"));
    EXPECT_FALSE(fs::exists(m_out.path() / "later"));
}
