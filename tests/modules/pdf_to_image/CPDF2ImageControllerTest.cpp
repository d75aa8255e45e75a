/*
 * Drives a controller over real missions, from the folder check through queueing and rendering to
 * the messages the recorder pumps and the state left in each row. Each test copies fixture PDFs
 * into one temporary folder and converts them into another, so results can be judged by the files
 * on disk. Rendering runs on worker threads, so a test first waits for progress, a gate or the
 * run's end and only then checks what depends on it. The gate class stops a render at a known
 * point, which makes the cancelled but still running state observable.
 */
#include "CPDF2ImageController.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BatchProgress.h"
#include "ConvertRowLook.h"
#include "ImageMissionSupport.h"
#include "PendingOutput.h"
#include "SApplication.h"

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
    // The shared page selection is reset before the controller exists, so a selection left by an
    // earlier test can't change which pages are drawn. Tests start from a custom output folder
    // (outputType 1) at 72 dpi.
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
    // The controller must go first: its folder check captures this and uses asked and checkAnswer,
    // which are declared after it and would otherwise be destroyed before it.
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
    // One entry for three rows shows that the check runs per batch, not per row. The path arrives
    // without the trailing slash that settings.outputdir carries.
    EXPECT_EQ(asked, std::vector<std::wstring>{Wide(m_out.path())});
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(recorder.FinishedItems<CPDF2ImageItem>(), (Items{a.get(), b.get(), c.get()}));
    // The failed file's folder, left empty, goes again.
    EXPECT_EQ(FilesIn(m_out.path()), (Names{"a", "c"}));
    EXPECT_EQ(FilesIn(m_out.path() / "a"), (Names{"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"}));
    EXPECT_EQ(b->stage, StageFailed);
}

TEST_F(CPDF2ImageControllerTest, ARefusedFolderQueuesNothingAndAReplacementIsAnnouncedAndSaved) {
    // An empty list gives false although the fixture's folder check would accept the folder.
    EXPECT_FALSE(controller->StartAll({}));
    const ItemPtr a = Item("five.pdf", "a.pdf");
    // The row is set up as already converted, so a start that wrongly queued it would show as a
    // changed stage.
    a->stage = StageDone;
    a->missionState = MissionEnded;
    checkAnswer = L"";
    // An empty string returned by the check itself means refusal, unlike an empty checkAnswer,
    // which makes the fixture's check return the folder it was asked about.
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
    // Exactly one notice with wParam 0 is expected for the replaced folder; the refused starts
    // above posted none.
    EXPECT_EQ(Notices(), std::vector<WPARAM>{0});
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(FilesIn(other.path() / "a").size(), 5u);
    controller.reset();  // saves
    // A fresh object loads what the controller stored when it was destroyed. The fixture's
    // destructor then resets an already empty pointer, which does nothing.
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
    // Progress above zero proves that the slow row is rendering, so the row added next has to wait
    // behind it.
    ASSERT_TRUE(mission_test::WaitFor([&] { return running->progress > 0.0; }));
    // The call succeeds because the finished row can be queued again. The running row is passed
    // over: its progress stays above zero instead of starting afresh.
    EXPECT_TRUE(controller->StartAll({done, running}));
    EXPECT_EQ(done->stage, StageWorking);
    EXPECT_GT(running->progress.load(), 0.0);
    controller->StartOrCancelItem(done, MissionActive);  // queued: back to idle at once
    EXPECT_EQ(done->stage, StageIdle);
    controller->StartOrCancelItem(running, MissionActive);
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    // Only the running row reports an end; the one cancelled while queued leaves no message and no
    // folder.
    EXPECT_EQ(recorder.FinishedItems<CPDF2ImageItem>(), Items{running.get()});
    EXPECT_EQ(running->result, ResultCancelled);
    EXPECT_TRUE(FilesIn(m_out.path() / "slow").empty());
    EXPECT_FALSE(std::filesystem::exists(m_out.path() / "done"));
}

// Holds a run while its first picture's hidden file is being made (the tag of its name is asked),
// until released: the page's worker waits for that file meanwhile.
class DrawingGate {
public:
    // The pointer is set before the tag source is installed, because Tag uses s_gate without a
    // null check.
    DrawingGate() {
        s_gate = this;
        PendingOutput::SetTempTagSource(&DrawingGate::Tag);
    }
    // Releasing first lets a thread blocked in Tag leave, even when a failed assertion ends the
    // test early. Without it that thread would wait for ever.
    ~DrawingGate() {
        Release();
        PendingOutput::SetTempTagSource(nullptr);
        s_gate = nullptr;
    }
    // Gives false after 60 seconds, so a render that never reaches the gate fails the test instead
    // of hanging it.
    bool WaitEntered() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cond.wait_for(lock, std::chrono::seconds(60), [this] { return m_entered; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_cond.notify_all();
    }

private:
    // Runs on the thread that makes the hidden file. It reports its arrival and then sleeps,
    // giving up the mutex so that Release can take it. m_released stays true, so later calls pass
    // straight through.
    static std::wstring Tag() {
        DrawingGate* gate = s_gate;
        std::unique_lock<std::mutex> lock(gate->m_mutex);
        gate->m_entered = true;
        gate->m_cond.notify_all();
        gate->m_cond.wait(lock, [gate] { return gate->m_released; });
        return L"gated";
    }
    static inline DrawingGate* s_gate = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_entered = false;
    bool m_released = false;
};

// While a cancelled row's render still runs, the row shows its work and its cancel button, and
// the page's total counts it, as the batch button (workers running) does; idle comes with the
// render's end.
TEST_F(CPDF2ImageControllerTest, ACancelledRowShowsItsWorkUntilItsRenderHasEnded) {
    const std::string content = "0 0 1 rg 0 0 50 50 re f";
    ASSERT_TRUE(pdf_fixtures::WritePdf(
        m_in.path() / "held.pdf",
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 50 50] /Contents 4 0 R >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream"}));
    const ItemPtr item = std::make_shared<CPDF2ImageItem>(Wide(m_in.path() / "held.pdf"));
    DrawingGate gate;
    // The same call starts and cancels: the row's current missionState decides. Here the row is
    // new, so it starts; the second call, made while the gate holds the render, cancels.
    controller->StartOrCancelItem(item, item->missionState);
    ASSERT_TRUE(gate.WaitEntered());
    controller->StartOrCancelItem(item, item->missionState);
    // Reads the row afresh at each call, under the item's mutex because the error text is shared
    // with the mission's thread.
    const auto look = [&] {
        std::lock_guard<std::mutex> lock(item->itemMutex);
        return RowLookFor(item->stage, item->missionState, item->progress, item->errorCode, item->errorText);
    };
    // The cancel has been asked for but the render is still held, so the row must not look idle
    // yet, and the batch still counts one active row.
    EXPECT_NE(look().statusText, SOUI::Tr(L"待处理").str());
    EXPECT_EQ(look().startSkin, L"list_btn_cancel");
    EXPECT_EQ(ComputeBatchProgress(std::vector<ItemPtr>{item}).active, 1);
    EXPECT_NE(controller->manager.runningWorkers, 0);
    gate.Release();
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    EXPECT_EQ(look().statusText, SOUI::Tr(L"待处理").str());
    EXPECT_EQ(look().startSkin, L"list_btn_start");
    EXPECT_EQ(ComputeBatchProgress(std::vector<ItemPtr>{item}).active, 0);
    EXPECT_EQ(item->result, ResultCancelled);
    EXPECT_TRUE(FilesIn(m_out.path()).empty());
}

TEST_F(CPDF2ImageControllerTest, AResetRowForgetsItsLastError) {
    const ItemPtr a = Item("five.pdf", "a.pdf");
    a->stage = StageFailed;
    a->result = ResultFailed;
    {
        // The lock ends with this block, before ResetItem is called, so a reset that takes the
        // same non-recursive mutex can't deadlock.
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
