#include "CPDFCompressController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MissionTestSupport.h"

namespace {

using mission_test::FilesIn;
using mission_test::Wide;
using ItemPtr = std::shared_ptr<CPDFCompressItem>;
using Items = std::vector<const CPDFCompressItem*>;

// A controller over real missions; its sources are copied into m_in and the custom folder is
// m_out. The folder check is answered by the test.
class CPDFCompressControllerTest : public testing_support::CleanQueueTest {
protected:
    CPDFCompressControllerTest() {
        controller = std::make_unique<CPDFCompressController>();
        controller->settings.outputdir = Wide(m_out.path()) + L"/";
        controller->settings.outputType = 1;
        controller->SetOutputFolderCheck([this](const std::wstring& folder) {
            asked.push_back(folder);
            return checkAnswer.empty() ? folder : checkAnswer;
        });
    }
    ~CPDFCompressControllerTest() override { controller.reset(); }

    ItemPtr Item(const std::string& fixture, const std::string& name) {
        return std::make_shared<CPDFCompressItem>(Wide(mission_test::CopyFixture(fixture, m_in.path() / name)));
    }
    Items Finished() const { return recorder.FinishedItems<CPDFCompressItem>(); }

    mission_test::MissionEnvironment m_env;
    testing_support::TempDir m_in;
    testing_support::TempDir m_out;
    testing_support::MissionRecorder recorder;
    std::unique_ptr<CPDFCompressController> controller;
    std::vector<std::wstring> asked;
    std::wstring checkAnswer;  // empty: the folder asked about is fine
};

TEST_F(CPDFCompressControllerTest, StartAllQueuesEveryRowInListOrderAfterOneFolderCheck) {
    const ItemPtr a = Item("text.pdf", "a.pdf"), b = Item("fake.pdf", "b.pdf"), c = Item("tiny.pdf", "c.pdf");
    EXPECT_TRUE(controller->StartAll({a, b, c}));
    EXPECT_EQ(asked, std::vector<std::wstring>{Wide(m_out.path())});
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(Finished(), (Items{a.get(), b.get(), c.get()}));
    EXPECT_EQ(a->stage, StageDone);
    EXPECT_EQ(b->stage, StageFailed);
    EXPECT_EQ(FilesIn(m_out.path()), (std::vector<std::string>{"a.pdf", "c.pdf"}));
}

TEST_F(CPDFCompressControllerTest, AnEmptyListOrARefusedFolderQueuesNothing) {
    EXPECT_FALSE(controller->StartAll({}));
    EXPECT_TRUE(asked.empty());

    const ItemPtr a = Item("text.pdf", "a.pdf");
    a->stage = StageDone;
    a->missionState = MissionEnded;
    controller->SetOutputFolderCheck([](const std::wstring&) { return std::wstring(); });
    EXPECT_FALSE(controller->StartAll({a}));
    EXPECT_FALSE(controller->StartOrCancelItem(a, MissionEnded));
    EXPECT_EQ(a->stage, StageDone);  // the rows keep their state
    EXPECT_EQ(controller->manager.runningWorkers, 0);
}

TEST_F(CPDFCompressControllerTest, NextToTheSourcesNoFolderIsCheckedAndTheSourceIsNeverOverwritten) {
    controller->settings.outputType = 0;
    const ItemPtr a = Item("text.pdf", "a.pdf");
    const std::uintmax_t before = std::filesystem::file_size(m_in.path() / "a.pdf");
    EXPECT_TRUE(controller->StartAll({a}));
    EXPECT_TRUE(asked.empty());
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(FilesIn(m_in.path()), (std::vector<std::string>{"a(1).pdf", "a.pdf"}));
    EXPECT_EQ(std::filesystem::file_size(m_in.path() / "a.pdf"), before);
}

TEST_F(CPDFCompressControllerTest, FinishedRowsRunAgainButQueuedOrRunningRowsAreNotQueuedTwice) {
    const ItemPtr done = Item("text.pdf", "done.pdf"), running = Item("long.pdf", "long.pdf");
    done->stage = StageDone;
    done->missionState = MissionEnded;
    done->resultText = L"1.0 KB";
    EXPECT_TRUE(controller->StartAll({running}));
    ASSERT_TRUE(mission_test::WaitFor([&] { return running->progress > 0.0; }));
    // A second start while the long file runs: the finished row is reset and queued, the
    // running one is left alone.
    EXPECT_TRUE(controller->StartAll({done, running}));
    EXPECT_EQ(done->stage, StageWorking);
    EXPECT_EQ(done->resultText, L"--");
    EXPECT_EQ(running->stage, StageWorking);
    EXPECT_GT(running->progress.load(), 0.0);
    // Started again while its worker still runs (a row read as idle): it keeps what it shows.
    controller->StartOrCancelItem(running, MissionNone);
    EXPECT_EQ(running->stage, StageWorking);
    EXPECT_GT(running->progress.load(), 0.0);
    controller->StartOrCancelItem(running, MissionActive);
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(Finished(), (Items{running.get(), done.get()}));
    EXPECT_EQ(running->result, ResultCancelled);
    EXPECT_EQ(done->result, ResultSucceeded);
}

TEST_F(CPDFCompressControllerTest, TheRowButtonStartsIdleDoneOrFailedRowsAndCancelsActiveOnes) {
    const ItemPtr running = Item("long.pdf", "long.pdf"), queued = Item("text.pdf", "q.pdf");
    controller->StartOrCancelItem(running, MissionNone);
    ASSERT_TRUE(mission_test::WaitFor([&] { return running->progress > 0.0; }));
    queued->stage = StageFailed;
    queued->missionState = MissionEnded;
    {
        std::lock_guard<std::mutex> lock(queued->itemMutex);
        queued->errorCode = -3;
        queued->errorText = L"输出路径错误";
    }
    controller->StartOrCancelItem(queued, MissionEnded);  // rerun
    EXPECT_EQ(queued->stage, StageWorking);
    EXPECT_EQ(queued->errorCode, 0);
    EXPECT_EQ(queued->errorText, L"");
    // The row button of a queued row cancels it: back to idle at once, no message for it.
    controller->StartOrCancelItem(queued, MissionActive);
    EXPECT_EQ(queued->stage, StageIdle);
    EXPECT_EQ(queued->missionState, MissionNone);
    controller->StartOrCancelItem(running, MissionActive);
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(Finished(), (Items{running.get()}));
    EXPECT_TRUE(FilesIn(m_out.path()).empty());
}

TEST_F(CPDFCompressControllerTest, ARecommendedFolderIsWrittenBackAndSavedWithTheSettings) {
    testing_support::TempDir other;
    checkAnswer = Wide(other.path());
    controller->settings.level = 2;
    const ItemPtr a = Item("text.pdf", "a.pdf");
    EXPECT_TRUE(controller->StartAll({a}));
    EXPECT_EQ(controller->settings.outputdir, Wide(other.path()) + L"/");
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(FilesIn(other.path()), std::vector<std::string>{"a.pdf"});
    controller.reset();  // saves
    CPDFOutParam saved;
    saved.Load();
    EXPECT_EQ(saved.outputdir, Wide(other.path()) + L"/");
    EXPECT_EQ(saved.level, 2);
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// While the first file of a run converts, the sources and the output folder of the rows after it
// change under them. Every row still ends with its reason, the run touches no source, and
// nothing is left half-made.
TEST_F(CPDFCompressControllerTest, ChangesWhileQueuedEndEveryRowWithAReason) {
    // The second's source is deleted, the third's replaced by text.
    const ItemPtr running = Item("long.pdf", "long.pdf"), gone = Item("text.pdf", "gone.pdf"),
                  replaced = Item("text.pdf", "replaced.pdf");
    EXPECT_TRUE(controller->StartAll({running, gone, replaced}));
    ASSERT_TRUE(mission_test::WaitFor([&] { return running->progress > 0.0; }));
    fs::remove(m_in.path() / "gone.pdf");
    m_in.WriteFile("replaced.pdf", "not a PDF at all");
    controller->StartOrCancelItem(running, MissionActive);  // the long file need not finish
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(running->result, ResultCancelled);
    EXPECT_EQ(gone->stage, StageFailed);
    EXPECT_EQ(gone->errorText, L"输入文件错误");
    EXPECT_EQ(replaced->stage, StageFailed);
    EXPECT_EQ(replaced->errorText, mission_test::MissionEnvironment::Tr(L"PDF文件无法处理"));
    EXPECT_EQ(testing_support::TempDir::ReadFile(m_in.path() / "replaced.pdf"), "not a PDF at all");
    EXPECT_TRUE(FilesIn(m_out.path()).empty());

    // The output folder is replaced by a file while the first file converts.
    const ItemPtr again = Item("long.pdf", "again.pdf"), late = Item("tiny.pdf", "late.pdf");
    EXPECT_TRUE(controller->StartAll({again, late}));
    ASSERT_TRUE(mission_test::WaitFor([&] { return again->progress > 0.0; }));
    fs::remove_all(m_out.path());
    std::ofstream(m_out.path()) << "mine";
    controller->StartOrCancelItem(again, MissionActive);
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(again->result, ResultCancelled);
    EXPECT_EQ(late->stage, StageFailed);
    EXPECT_EQ(late->errorText, mission_test::MissionEnvironment::Tr(L"输出路径错误"));
    EXPECT_EQ(testing_support::TempDir::ReadFile(m_out.path()), "mine");
}

}  // namespace
