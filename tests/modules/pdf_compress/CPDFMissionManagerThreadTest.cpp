#include "CPDFMissionManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>

#include "MissionTestSupport.h"
#include "ProcessTable.h"
#include "Utf.h"

using mission_test::FilesIn;
using testing_support::MissionRecorder;

namespace {

namespace fs = std::filesystem;
using ItemPtr = std::shared_ptr<CPDFCompressItem>;

class CPDFMissionManagerThreadTest : public mission_test::ManagerFixture {
protected:
    // Whatever the moment of a cancel, an item ends in one of the consistent states, and a file
    // is in the output folder exactly for the items that show done.
    void ExpectConsistent(const std::vector<ItemPtr>& items) {
        size_t done = 0;
        for (const auto& item : items) {
            SCOPED_TRACE(win32::EncodeUtf8(item->title));
            const int result = item->result;
            const int stage = item->stage;
            if (stage == StageDone) {
                ++done;
                EXPECT_TRUE(fs::is_regular_file(win32::PathToNative(item->outputPath)));
                EXPECT_NE(item->resultText, L"--");
                EXPECT_TRUE(result == ResultSucceeded || result == ResultCancelled);  // cancelled too late
                continue;
            }
            EXPECT_EQ(stage, StageIdle);
            EXPECT_EQ(item->missionState, MissionNone);
            EXPECT_EQ(item->outputPath, L"");
            EXPECT_EQ(item->errorCode, 0);
            EXPECT_TRUE(result == ResultCancelled || result == ResultPending);
        }
        EXPECT_EQ(FilesIn(m_out.path()).size(), done);
        EXPECT_EQ(manager.runningWorkers, 0);
    }
};

// Stops every Ghostscript worker of this process: a job stopped there cannot end, however busy
// the machine. The stopped workers, for SIGCONT.
std::vector<pid_t> StopWorkers() {
    std::vector<pid_t> stopped;
    for (const pid_t pid : testing_support::ListedProcesses()) {
        const auto stat = testing_support::ReadProcessStat(pid);
        if (stat && stat->name == "gsworker" && stat->parent == getpid() && kill(pid, SIGSTOP) == 0) {
            stopped.push_back(pid);
        }
    }
    return stopped;
}

}  // namespace

// Cancels land before, during and after Ghostscript and after the result, once or twice.
TEST_F(CPDFMissionManagerThreadTest, CancelsAtEveryMomentLeaveConsistentItems) {
    std::vector<ItemPtr> all;
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        std::vector<ItemPtr> items;
        for (int i = 0; i < 3; ++i) {
            const std::string name = std::to_string(round) + "-" + std::to_string(i) + ".pdf";
            items.push_back(Item("text.pdf", name));
        }
        for (const auto& item : items) manager.AddMission(item);
        const ItemPtr& target = items[static_cast<size_t>(round % 3)];
        switch (round) {
            case 0: break;  // at once
            case 1: mission_test::WaitFor([&] { return target->missionState == MissionActive; }); break;
            case 2: mission_test::WaitFor([&] { return target->progress > 0.0; }); break;
            default: mission_test::WaitFor([&] { return target->stage == StageDone; }); break;
        }
        manager.CancelMission(target.get());
        manager.CancelMission(target.get());
        if (round == 4) manager.CancelAll();
        ASSERT_TRUE(recorder.PumpUntilRunEnds());
        all.insert(all.end(), items.begin(), items.end());
        ExpectConsistent(all);
    }
}

// The list drops rows while their missions run and report; the manager keeps them alive.
TEST_F(CPDFMissionManagerThreadTest, RowsRemovedWhileRunningStayValidUntilReported) {
    std::vector<ItemPtr> items;
    std::vector<std::weak_ptr<CPDFCompressItem>> watch;
    for (int i = 0; i < 4; ++i) {
        // The first a job of many seconds, held below while it runs.
        items.push_back(Item(i == 0 ? "long.pdf" : "text.pdf", std::to_string(i) + ".pdf"));
        watch.push_back(items.back());
    }
    recorder.OnMessage([&](const MissionRecorder::Entry& e) {
        if (e.lParam != 0) return;
        const auto* item = reinterpret_cast<const CPDFCompressItem*>(e.wParam);
        EXPECT_NE(item->result, ResultPending);
    });
    for (const auto& item : items) manager.AddMission(item);
    mission_test::WaitFor([&] { return items[0]->progress > 0.0; });
    // Held open: the cancel meets a running job, not one that saved its result meanwhile.
    const std::vector<pid_t> held = StopWorkers();
    ASSERT_FALSE(held.empty()) << "no worker runs the first job";
    manager.CancelMission(items[0].get());  // the row shows idle and may go
    for (const pid_t pid : held) kill(pid, SIGCONT);
    for (const auto& item : items) item->Release();
    items.clear();
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(recorder.FinishedItems<CPDFCompressItem>().size(), 1u);  // the others were dropped
    for (const auto& w : watch) EXPECT_TRUE(w.expired());
    EXPECT_TRUE(FilesIn(m_out.path()).empty());
}
