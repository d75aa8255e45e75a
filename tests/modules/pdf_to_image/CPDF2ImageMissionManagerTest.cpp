/*
 * Checks how the mission manager queues rows, reports each finished one, ends a run and cancels,
 * and which data folder it picks for poppler. The queue tests run real conversions and read the
 * recorded messages once the run's end has been pumped; the folder test only builds directories
 * and asks a static function.
 */
#include "CPDF2ImageMissionManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ImageMissionSupport.h"

namespace {

namespace fs = std::filesystem;
using image_mission_test::Wide;
using ItemPtr = std::shared_ptr<CPDF2ImageItem>;
using Items = std::vector<const CPDF2ImageItem*>;

class CPDF2ImageMissionManagerTest : public image_mission_test::ManagerFixture {};

TEST_F(CPDF2ImageMissionManagerTest, EachFileIsReportedThenTheRunsEnd) {
    // The broken file stands in the middle, so the third row's success shows that a failure
    // doesn't stop the queue.
    const ItemPtr a = Item("five.pdf", "a.pdf"), b = Item("fake.pdf", "b.pdf"), c = Item("five.pdf", "c.pdf");
    ASSERT_TRUE(RunAll({a, b, c}));
    EXPECT_EQ(recorder.FinishedItems<CPDF2ImageItem>(), (Items{a.get(), b.get(), c.get()}));
    EXPECT_EQ(recorder.RunEndCount(), 1);
    EXPECT_EQ(recorder.entries.back().lParam, 1);
    EXPECT_TRUE(recorder.entries.back().posted);
    EXPECT_EQ(a->result, ResultSucceeded);
    EXPECT_EQ(b->result, ResultFailed);
    EXPECT_EQ(c->result, ResultSucceeded);
}

TEST_F(CPDF2ImageMissionManagerTest, CancellingQueuedAndRunningRowsLeavesThemIdleWithNothingWritten) {
    const ItemPtr running = Item("slow.pdf", "running.pdf"), queued = Item("five.pdf", "queued.pdf");
    manager.AddMission(running);
    manager.AddMission(queued);
    // Without this wait the cancel could come before the first row had started, and that row might
    // then end like a queued one, with no finished message.
    ASSERT_TRUE(mission_test::WaitFor([&] { return running->progress > 0.0; }));
    manager.CancelMission(queued.get());
    // A queued row is idle as soon as CancelMission returns, whereas the running row is checked
    // only after the run's end.
    EXPECT_EQ(queued->stage, StageIdle);
    EXPECT_EQ(queued->missionState, MissionNone);
    manager.CancelAll();
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    // The queued row never ran and gets no message of its own.
    EXPECT_EQ(recorder.FinishedItems<CPDF2ImageItem>(), Items{running.get()});
    EXPECT_EQ(running->result, ResultCancelled);
    EXPECT_EQ(running->stage, StageIdle);
    EXPECT_TRUE(Out("running").empty());
    EXPECT_FALSE(fs::exists(m_out.path() / "queued"));
}

TEST(CPDF2ImageMissionManagerDataTest, PopplerDataIsTheFirstFolderThatExists) {
    testing_support::TempDir dir;
    const fs::path data = dir.path() / "data";
    const fs::path program = dir.path() / "a" / "b" / "program";
    // This candidate is found two levels above the program folder: from a/b/program up to a, then
    // down again.
    const fs::path besideData = dir.path() / "a" / "ZoVIRAzovezidEr" / "popplerdata";
    fs::create_directories(program);
    const std::wstring dataDir = Wide(data) + L"/";
    const std::wstring programDir = Wide(program);
    // None exists: poppler keeps the system's own data.
    EXPECT_EQ(CPDF2ImageMissionManager::PopplerDataFolder(dataDir, programDir), L"");
    // The folders are created from the least to the most preferred, so each new one must take over
    // from the last while the earlier ones still exist.
    fs::create_directories(besideData);
    // Both sides are compared as resolved paths, so a result spelled with ".." steps still
    // matches.
    EXPECT_EQ(fs::weakly_canonical(win32::PathToNative(CPDF2ImageMissionManager::PopplerDataFolder(dataDir, programDir))),
              besideData);
    fs::create_directories(program / "popplerdata");
    EXPECT_EQ(CPDF2ImageMissionManager::PopplerDataFolder(dataDir, programDir), Wide(program / "popplerdata"));
    fs::create_directories(data / "popplerdata");
    EXPECT_EQ(CPDF2ImageMissionManager::PopplerDataFolder(dataDir, programDir), Wide(data / "popplerdata"));
    EXPECT_EQ(CPDF2ImageMissionManager::PopplerDataFolder(L"", L""), L"");
}

}  // namespace
