/*
 * Runs four video rows through a real controller and cancels them from message handlers or right
 * after the start. Each test starts the rows, pumps messages until the recorder sees the run end,
 * and only then checks the rows and the worker count. The fixture's controller and rows are shared
 * by these steps.
 */
#include "CVVideoCompressController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MessagePump.h"
#include "MissionProbe.h"
#include "VideoTestSupport.h"

namespace {

using ItemPtr = std::shared_ptr<CPInfoItem>;

// Cancels from the UI thread meet rows that the worker is finishing: whatever the order, the
// run ends, every row ends idle or finished, and a cancelled row keeps no output.
class CVVideoCompressControllerThreadTest : public testing_support::CleanQueueTest {
protected:
    CVVideoCompressControllerThreadTest() {
        controller.settings.outdir = video_test::Wide(m_out.path()) + L"/";
        controller.settings.outputType = 1;
        controller.SetOutputFolderCheck([](const std::wstring& folder) { return folder; });
        // Gives rows 0 and 2 one clip and rows 1 and 3 the other, each as its own copy, 0.mp4 to
        // 3.mp4, so no two rows share a source.
        for (int i = 0; i < 4; ++i) {
            const std::string clip = i % 2 == 0 ? "low.mp4" : "h264-15.mp4";
            rows.push_back(video_test::LoadedRow(video_test::CopyClip(clip, m_in.path() / (std::to_string(i) + ".mp4")),
                                                 200000, 0));
        }
    }

    void ExpectSettled() {
        for (const ItemPtr& row : rows) {
            SCOPED_TRACE(row->title);
            // Read once, so both checks below judge the same value.
            const int state = row->state;
            EXPECT_TRUE(state == VideoRowIdle || state == VideoRowFinished) << state;
            std::lock_guard<std::mutex> lock(row->mutex);
            if (state == VideoRowIdle) {
                EXPECT_TRUE(row->outputPath.empty());
            }
        }
        EXPECT_EQ(controller.manager.runningWorkers, 0);
    }

    video_test::VideoEnvironment m_env;
    // Members are destroyed in reverse order, so both folders outlive the controller that is
    // pointed at them.
    testing_support::TempDir m_in;
    testing_support::TempDir m_out;
    testing_support::MissionRecorder recorder;
    CVVideoCompressController controller;  // destroyed before the recorder
    std::vector<ItemPtr> rows;
};

TEST_F(CVVideoCompressControllerThreadTest, EachFinishedRowCancelsTheNextWhileTheWorkerTakesIt) {
    size_t next = 1;
    recorder.OnMessage([&](const testing_support::MissionRecorder::Entry& e) {
        // With four rows, the first three messages with lParam 0 act on rows 1, 2 and 3; later
        // ones find next at 4 and do nothing.
        if (e.lParam != 0 || next >= rows.size()) return;
        const ItemPtr& row = rows[next++];
        controller.StartOrCancelItem(row, row->state);
    });
    ASSERT_TRUE(controller.StartAll(rows));
    ASSERT_TRUE(recorder.PumpUntilRunEnds());
    ExpectSettled();
}

TEST_F(CVVideoCompressControllerThreadTest, CancelAllAtOnceAfterStartsAndInsideHandlersNeverHangs) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(controller.StartAll(rows));
        // Round 0 cancels before any pumping; rounds 1 and 2 cancel from inside the handler, on
        // every message with lParam 0. They also restart rows the previous round left idle or
        // finished.
        if (round == 0) controller.manager.CancelAll();
        recorder.OnMessage([&](const testing_support::MissionRecorder::Entry& e) {
            if (e.lParam == 0 && round > 0) controller.manager.CancelAll();
        });
        ASSERT_TRUE(recorder.PumpUntilRunEnds());
        ExpectSettled();
    }
}

}  // namespace
