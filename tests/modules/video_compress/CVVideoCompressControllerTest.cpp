/*
 * Drives the compress controller through whole conversions of real clips, from the start call to
 * the files left on disk. Each test loads rows from copied clips, starts or cancels them, then
 * pumps messages until the recorder has seen the run end; final outcomes and output files are
 * compared after that. Checks made before the pump cover what the call settles at once, such as
 * row states, the folder asked about and the notices posted. The fixture's folder callback logs
 * every question and gives the answer a test has set, so one hook serves for accepting, refusing
 * and replacing a folder.
 */
#include "CVVideoCompressController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MessagePump.h"
#include "MissionProbe.h"
#include "VideoTestSupport.h"

namespace {

namespace fs = std::filesystem;
using video_test::CopyClip;
using video_test::FilesIn;
using video_test::LoadedRow;
using video_test::Wide;
using ItemPtr = std::shared_ptr<CPInfoItem>;
using Items = std::vector<const CPInfoItem*>;
using Names = std::vector<std::string>;

// A controller over real missions and the real manager; sources are copied into m_in and the
// custom folder is m_out. The folder check is answered by the test.
class CVVideoCompressControllerTest : public testing_support::CleanQueueTest {
protected:
    CVVideoCompressControllerTest() {
        controller = std::make_unique<CVVideoCompressController>();
        controller->settings.outdir = Wide(m_out.path()) + L"/";
        controller->settings.outputType = 1;
        controller->SetOutputFolderCheck([this](const std::wstring& folder) {
            asked.push_back(folder);
            return checkAnswer ? checkAnswer(folder) : folder;
        });
    }
    // Members are destroyed in reverse order, so checkAnswer and asked would go before the
    // controller, whose callback uses both through this. Resetting it here ends it while they
    // still exist; after a test's own reset this does nothing.
    ~CVVideoCompressControllerTest() override { controller.reset(); }

    ItemPtr Row(const std::string& clip, const std::string& name) {
        return LoadedRow(CopyClip(clip, m_in.path() / name), 200000);
    }
    // The 1232s posted to the main window, by wParam.
    static std::vector<WPARAM> Notices() { return testing_support::TakePostedToMainWindow(1232); }

    video_test::VideoEnvironment m_env;
    testing_support::TempDir m_in;
    testing_support::TempDir m_out;
    testing_support::MissionRecorder recorder;
    std::unique_ptr<CVVideoCompressController> controller;
    std::vector<std::wstring> asked;
    std::function<std::wstring(const std::wstring&)> checkAnswer;  // unset: the folder is fine
};

TEST_F(CVVideoCompressControllerTest, StartAllChecksTheFolderOnceAndConvertsEveryRowInOrder) {
    const ItemPtr a = Row("h264-15.mp4", "a.mp4"), b = Row("h264-15.mp4", "b.mkv"), c = Row("low.mp4", "c.mp4");
    // The row was loaded while its file existed, so only the conversion can notice the loss. The
    // row must fail alone: c, queued behind it, still converts.
    fs::remove(m_in.path() / "b.mkv");  // gone since it was listed
    EXPECT_TRUE(controller->StartAll({a, b, c}));
    // One question for three rows, and without the trailing slash that settings.outdir carries.
    EXPECT_EQ(asked, std::vector<std::wstring>{Wide(m_out.path())});
    EXPECT_EQ(a->state, VideoRowWorking);
    EXPECT_EQ(a->runResult, VideoRunPending);
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(recorder.FinishedItems<CPInfoItem>(), (Items{a.get(), b.get(), c.get()}));
    EXPECT_EQ(recorder.RunEndCount(), 1);
    EXPECT_EQ(FilesIn(m_out.path()), (Names{"a.mp4", "c.mp4"}));
    EXPECT_EQ(a->runResult, VideoRunSucceeded);
    EXPECT_EQ(b->runResult, VideoRunFailed);
    EXPECT_EQ(b->result, VideoResultFailed);
    EXPECT_EQ(c->runResult, VideoRunSucceeded);
}

TEST_F(CVVideoCompressControllerTest, EmptyListsAndRefusedFoldersChangeNothing) {
    EXPECT_FALSE(controller->StartAll({}));
    EXPECT_TRUE(asked.empty());

    const ItemPtr a = Row("h264-15.mp4", "a.mp4");
    a->state = VideoRowFinished;
    a->result = VideoResultFailed;
    a->errorText = L"earlier";
    // An empty answer means the folder was refused; both ways of starting must then leave the
    // row's earlier result and text as they were.
    checkAnswer = [](const std::wstring&) { return std::wstring(); };
    EXPECT_FALSE(controller->StartAll({a}));
    EXPECT_FALSE(controller->StartOrCancelItem(a, VideoRowFinished));
    EXPECT_EQ(a->state, VideoRowFinished);
    EXPECT_EQ(a->errorText, L"earlier");
    EXPECT_EQ(controller->manager.runningWorkers, 0);
    EXPECT_TRUE(Notices().empty());

    // Beside the source nothing is checked.
    controller->settings.outputType = 0;
    // Forgets the questions from the two refused starts above, so that any entry found below comes
    // from the next call.
    asked.clear();
    // False is returned although this call does start a conversion, as the run end below shows;
    // the result does not tell a start from a refusal.
    EXPECT_FALSE(controller->StartOrCancelItem(a, VideoRowFinished));
    EXPECT_TRUE(asked.empty());
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(a->result, VideoResultSucceeded);
    EXPECT_TRUE(a->errorText.empty());
    // The source itself holds the name a.mp4 in this folder, so the output takes a numbered name
    // beside it.
    EXPECT_TRUE(fs::exists(m_in.path() / "a(1).mp4"));
}

TEST_F(CVVideoCompressControllerTest, AnotherFolderFromTheCheckBecomesTheOutputFolderAndIsAnnounced) {
    testing_support::TempDir other;
    const ItemPtr a = Row("h264-15.mp4", "a.mp4");
    checkAnswer = [&](const std::wstring&) { return Wide(other.path()); };
    controller->settings.compresspercent = 30;
    EXPECT_TRUE(controller->StartAll({a}));
    // The check answers without a trailing slash; the controller adds it before storing the
    // folder.
    EXPECT_EQ(controller->settings.outdir, Wide(other.path()) + L"/");
    EXPECT_EQ(Notices(), std::vector<WPARAM>{0});
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(FilesIn(other.path()), Names{"a.mp4"});
    controller.reset();  // saves
    CVVideoOutParam saved;
    saved.Load();
    EXPECT_EQ(saved.outdir, Wide(other.path()) + L"/");
    EXPECT_EQ(saved.compresspercent, 30);
}

TEST_F(CVVideoCompressControllerTest, WithTheProductFolderTheCheckAsksForItAndItsOwnAnswerChangesNothing) {
    GlobalSetting::Instance().doneCreatDir = true;
    const ItemPtr a = Row("h264-15.mp4", "a.mp4");
    EXPECT_TRUE(controller->StartAll({a}));
    EXPECT_EQ(asked, std::vector<std::wstring>{Wide(m_out.path()) + L"/PelloraRODiver"});
    // The answer equals the folder asked about, so it does not count as a new choice: outdir stays
    // the parent, without the subfolder.
    EXPECT_EQ(controller->settings.outdir, Wide(m_out.path()) + L"/");
    EXPECT_TRUE(Notices().empty());
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_TRUE(fs::exists(m_out.path() / "PelloraRODiver" / "a.mp4"));
}

TEST_F(CVVideoCompressControllerTest, ARunningRowIsNotConvertedTwiceAndItsButtonCancelsIt) {
    const ItemPtr running = Row("long.mp4", "long.mp4"), done = Row("h264-15.mp4", "done.mp4");
    done->state = VideoRowFinished;
    done->result = VideoResultSucceeded;
    EXPECT_FALSE(controller->StartOrCancelItem(running, VideoRowIdle));
    // Progress above 0 shows that the worker has really begun this row, so the calls below meet a
    // running row and not a queued one.
    ASSERT_TRUE(win32::WaitServingSentMessages([&] { return running->progress > 0; }, 60000));
    // "批量压缩" while the row runs from its own button.
    EXPECT_TRUE(controller->StartAll({done, running}));
    EXPECT_EQ(done->state, VideoRowWorking);
    EXPECT_EQ(running->state, VideoRowWorking);
    // Queueing a row sets its progress back to 0, so a value still above 0 shows that StartAll
    // left the running row alone.
    EXPECT_GT(running->progress, 0);
    EXPECT_FALSE(controller->StartOrCancelItem(done, VideoRowWorking));  // queued: idle at once
    EXPECT_EQ(done->state, VideoRowIdle);
    EXPECT_EQ(done->resultText, L"--");
    EXPECT_FALSE(controller->StartOrCancelItem(running, VideoRowWorking));
    EXPECT_EQ(running->state, VideoRowIdle);
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(recorder.FinishedItems<CPInfoItem>(), Items{running.get()});
    // The click made the row idle at once, but its outcome is known only when the run has ended,
    // hence the check after the pump.
    EXPECT_EQ(running->runResult, VideoRunCancelled);
    EXPECT_EQ(running->errorCode, -1);
    EXPECT_TRUE(FilesIn(m_out.path()).empty());
}

TEST_F(CVVideoCompressControllerTest, ARowThatLeftTheListIsNotConverted) {
    const ItemPtr a = Row("h264-15.mp4", "a.mp4"), b = Row("h264-15.mp4", "b.mp4");
    // Release marks the row as out of the list while b still holds the object, so StartAll is
    // handed a live pointer that it must not convert.
    b->Release();
    EXPECT_TRUE(controller->StartAll({a, b}));
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(recorder.FinishedItems<CPInfoItem>(), Items{a.get()});
    EXPECT_EQ(FilesIn(m_out.path()), Names{"a.mp4"});
    EXPECT_EQ(b->state, VideoRowIdle);
}

}  // namespace
