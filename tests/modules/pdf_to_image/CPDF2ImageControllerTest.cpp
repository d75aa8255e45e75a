#include "CPDF2ImageController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ImageMissionSupport.h"

namespace {

using image_mission_test::FilesIn;
using image_mission_test::Wide;
using ItemPtr = std::shared_ptr<CPDF2ImageItem>;
using Items = std::vector<const CPDF2ImageItem*>;
using Names = std::vector<std::string>;

// A controller over real missions; sources are copied into m_in and the custom folder is m_out.
// The folder check is answered by the test.
class CPDF2ImageControllerTest : public testing_support::CleanQueueTest {
protected:
    CPDF2ImageControllerTest() {
        SharedPageSelection::ResetForTesting();
        controller = std::make_unique<CPDF2ImageController>();
        controller->settings.outputdir = Wide(m_out.path()) + L"/";
        controller->settings.outputType = 1;
        controller->settings.outputdpi = 72;
        controller->SetOutputFolderCheck([this](const std::wstring& folder) {
            asked.push_back(folder);
            return checkAnswer.empty() ? folder : checkAnswer;
        });
    }
    ~CPDF2ImageControllerTest() override {
        controller.reset();
        SharedPageSelection::ResetForTesting();
    }

    ItemPtr Item(const std::string& fixture, const std::string& name) {
        return std::make_shared<CPDF2ImageItem>(Wide(image_mission_test::CopyFixture(fixture, m_in.path() / name)));
    }
    // The 1232s posted to the main window, by wParam.
    static std::vector<WPARAM> Notices() { return testing_support::TakePostedToMainWindow(1232); }

    mission_test::MissionEnvironment m_env;
    testing_support::TempDir m_in;
    testing_support::TempDir m_out;
    testing_support::MissionRecorder recorder;
    std::unique_ptr<CPDF2ImageController> controller;
    std::vector<std::wstring> asked;
    std::wstring checkAnswer;  // empty: the folder asked about is fine
};

TEST_F(CPDF2ImageControllerTest, StartAllChecksTheFolderOnceAndConvertsEveryRowInOrder) {
    const ItemPtr a = Item("five.pdf", "a.pdf"), b = Item("fake.pdf", "b.pdf"), c = Item("five.pdf", "c.pdf");
    EXPECT_TRUE(controller->StartAll({a, b, c}));
    EXPECT_EQ(asked, std::vector<std::wstring>{Wide(m_out.path())});
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(recorder.FinishedItems<CPDF2ImageItem>(), (Items{a.get(), b.get(), c.get()}));
    // The failed file's folder, left empty, goes again.
    EXPECT_EQ(FilesIn(m_out.path()), (Names{"a", "c"}));
    EXPECT_EQ(FilesIn(m_out.path() / "a"), (Names{"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"}));
    EXPECT_EQ(b->stage, StageFailed);
}

TEST_F(CPDF2ImageControllerTest, ARefusedFolderQueuesNothingAndAReplacementIsAnnouncedAndSaved) {
    EXPECT_FALSE(controller->StartAll({}));
    const ItemPtr a = Item("five.pdf", "a.pdf");
    a->stage = StageDone;
    a->missionState = MissionEnded;
    checkAnswer = L"";
    controller->SetOutputFolderCheck([](const std::wstring&) { return std::wstring(); });
    EXPECT_FALSE(controller->StartAll({a}));
    EXPECT_FALSE(controller->StartOrCancelItem(a, MissionEnded));
    EXPECT_EQ(a->stage, StageDone);
    EXPECT_EQ(controller->manager.runningWorkers, 0);
    EXPECT_TRUE(Notices().empty());

    testing_support::TempDir other;
    controller->SetOutputFolderCheck([&](const std::wstring&) { return Wide(other.path()); });
    controller->settings.picfmt = 1;
    EXPECT_TRUE(controller->StartAll({a}));
    EXPECT_EQ(controller->settings.outputdir, Wide(other.path()) + L"/");
    EXPECT_EQ(Notices(), std::vector<WPARAM>{0});
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(FilesIn(other.path() / "a").size(), 5u);
    controller.reset();  // saves
    CPDF2ImageOutParam saved;
    saved.Load();
    EXPECT_EQ(saved.outputdir, Wide(other.path()) + L"/");
    EXPECT_EQ(saved.picfmt, 1);
}

TEST_F(CPDF2ImageControllerTest, QueuedOrRunningRowsAreNotQueuedTwiceAndTheRowButtonCancels) {
    const ItemPtr running = Item("slow.pdf", "slow.pdf"), done = Item("five.pdf", "done.pdf");
    done->stage = StageDone;
    done->missionState = MissionEnded;
    EXPECT_TRUE(controller->StartAll({running}));
    ASSERT_TRUE(mission_test::WaitFor([&] { return running->progress > 0.0; }));
    EXPECT_TRUE(controller->StartAll({done, running}));
    EXPECT_EQ(done->stage, StageWorking);
    EXPECT_GT(running->progress.load(), 0.0);
    controller->StartOrCancelItem(done, MissionActive);  // queued: back to idle at once
    EXPECT_EQ(done->stage, StageIdle);
    controller->StartOrCancelItem(running, MissionActive);
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(recorder.FinishedItems<CPDF2ImageItem>(), Items{running.get()});
    EXPECT_EQ(running->result, ResultCancelled);
    EXPECT_TRUE(FilesIn(m_out.path() / "slow").empty());
    EXPECT_FALSE(std::filesystem::exists(m_out.path() / "done"));
}

TEST_F(CPDF2ImageControllerTest, AResetRowForgetsItsLastError) {
    const ItemPtr a = Item("five.pdf", "a.pdf");
    a->stage = StageFailed;
    a->result = ResultFailed;
    {
        std::lock_guard<std::mutex> lock(a->itemMutex);
        a->errorCode = -3;
        a->errorText = L"输出路径错误";
    }
    CPDF2ImageController::ResetItem(*a);
    EXPECT_EQ(a->stage, StageIdle);
    EXPECT_EQ(a->result, ResultPending);
    EXPECT_EQ(a->errorCode, 0);
    EXPECT_TRUE(a->errorText.empty());
}

}  // namespace
