/*
 * Checks one conversion run from its parameters to its result. Most tests use fake converters that
 * record each engine call, can fail a chosen step, and call a hook during a step, so that cancels
 * and progress reports land at a fixed point. One test scales a real image while a second thread
 * runs the task. The task and its monitors share a progress cell and a cancel flag, and a run ends
 * with the cell at 100 whether it succeeded, failed or was cancelled.
 */
#include "CImgConvertTask.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CCMNProgress.h"
#include "ImageFixtures.h"
#include "ImgTestSupport.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using image_testing::ScopedFakeConverters;

// Drops the monitor registrations, which come before the image steps, so that expected lists name
// only the work done on the image.
std::vector<std::string> StepsAfterMonitors(const std::vector<std::string>& calls) {
    std::vector<std::string> steps;
    for (const auto& call : calls) {
        if (call.rfind("SetMonitor", 0) != 0) steps.push_back(call);
    }
    return steps;
}

TEST(CImgConvertTaskTest, ScalingQualityAndDensityFollowTheParameters) {
    // A width without a height falls back to the percentage: 1000 by 600 at 50 gives 500 by 300.
    // The division drops fractions, so 1001 * 33 / 100 is 330. With both sides given the
    // percentage is ignored. A dpi of -1 leaves the density call out, and a percentage of 100
    // leaves the resize out.
    const struct {
        const char* what;
        int width, height, percent, dpi;
        uint32_t imageW, imageH;
        std::vector<std::string> steps;
    } kCases[] = {
        {"a pixel size needs both values", 800, -1, 50, -1, 1000, 600,
         {"Read", "SetOption 0", "SetFormat JPG", "Resize 500 300", "SetQuality 35 JPG 0", "Write"}},
        {"percent with integer division", -1, -1, 33, -1, 1001, 1001,
         {"Read", "SetOption 0", "SetFormat JPG", "Resize 330 330", "SetQuality 35 JPG 0", "Write"}},
        {"pixel size", 640, 480, 50, -1, 1000, 600,
         {"Read", "SetOption 0", "SetFormat JPG", "Resize 640 480", "SetQuality 35 JPG 0", "Write"}},
        {"percent 100 scales nothing; dpi 300", -1, -1, 100, 300, 1000, 600,
         {"Read", "SetOption 0", "SetFormat JPG", "SetQuality 35 JPG 0", "SetDensity 300.000000 1", "Write"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // A new directory for each row, so an output left by an earlier row cannot satisfy the
        // existence check.
        testing_support::TempDir dir;
        ScopedFakeConverters fakes;
        fakes.script->width = c.imageW;
        fakes.script->height = c.imageH;
        CImgConvertTask task;
        task.param.width = c.width;
        task.param.height = c.height;
        task.param.percent = c.percent;
        task.param.dpi = c.dpi;
        task.param.quality = 35;
        task.progress = std::make_shared<std::atomic<int>>(0);
        CImgTaskResult result;
        result.inputPath = L"/in/a.png";
        result.outputPath = SStringW((dir.path() / "a.jpg").wstring());
        ASSERT_TRUE(task.Run(&result));
        EXPECT_EQ(StepsAfterMonitors(fakes.Calls()), c.steps);
        EXPECT_EQ(result.state, CImgTaskResult::kConverted);
        EXPECT_EQ(result.cancelled, 0);
        EXPECT_EQ(task.progress->load(), 100);
        EXPECT_TRUE(fs::exists(dir.path() / "a.jpg"));
    }
}

// The order is that of the work, not of the numbers: 1 comes last, and it is also the stage by
// which the target size test below finds the save monitor.
TEST(CImgConvertTaskTest, FiveMonitorsAreRegisteredInPhaseOrder) {
    ScopedFakeConverters fakes;
    CImgConvertTask task;
    CImgTaskResult result;
    result.inputPath = L"/in/a.png";
    task.Run(&result);
    const std::vector<std::string> calls = fakes.Calls();
    // Must stop the test here, as the range of five below would run past the end of a shorter
    // list.
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 5),
              (std::vector<std::string>{"SetMonitor 0", "SetMonitor 2", "SetMonitor 3", "SetMonitor 4", "SetMonitor 1"}));
    // False means there was no result to fill. A failed or cancelled conversion still returns
    // true, as the next test shows.
    EXPECT_FALSE(task.Run(nullptr));
}

// A failure carries the user's reason for its kind, never the engine's text.
TEST(CImgConvertTaskTest, FailuresAndCancelsLeaveNoOutputAndCarryTheUsersReason) {
    // The state alone does not reveal a cancel: it is 3 when the cancel came before the run and 2
    // when it came during a step that then finished. The cancelled field tells such a run from a
    // failed or a converted one, and its error text stays empty.
    const struct {
        const char* what;
        std::string failStep;
        std::string cancelAfter;  // the step during which another thread cancels
        bool cancelFirst;
        int state, cancelled;
        std::string lastStep;
        const wchar_t* errorText;
    } kCases[] = {
        {"write fails", "Write", "", false, 3, 0, "Write", L"图片解析异常，文件可能已损坏"},
        {"read fails", "Read", "", false, 3, 0, "Read", L"图片解析异常，文件可能已损坏"},
        {"cancel before run", "", "", true, 3, 1, "", L""},
        {"cancel during resize: that step still counts", "", "Resize", false, 2, 1, "Resize 500 300", L""},
        {"cancel during write", "", "Write", false, 2, 1, "Write", L""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir dir;
        const fs::path out = dir.path() / "a.jpg";
        // The file exists before the run, so even a run that stops at the read or never starts has
        // something to remove. Without it the check for a missing output would prove nothing in
        // those rows.
        std::ofstream(out) << "reserved";
        ScopedFakeConverters fakes;
        fakes.script->failStep = c.failStep;
        CImgConvertTask task;
        task.param.percent = 50;
        task.progress = std::make_shared<std::atomic<int>>(0);
        if (!c.cancelAfter.empty()) {
            // Cancels from inside the recorded call, which needs no timing. The prefix match is
            // needed because a call carries its arguments, as in "Resize 500 300".
            fakes.script->during = [&task, step = c.cancelAfter](const std::string& call) {
                if (call.rfind(step, 0) == 0) task.Cancel();
            };
        }
        if (c.cancelFirst) task.Cancel();
        CImgTaskResult result;
        result.inputPath = L"/in/a.png";
        result.outputPath = SStringW(out.wstring());
        ASSERT_TRUE(task.Run(&result));
        const auto steps = StepsAfterMonitors(fakes.Calls());
        // The last step shows where the run stopped: after a cancel in the resize, neither the
        // quality nor the write follows. An empty list is handled apart because back() needs an
        // element.
        EXPECT_EQ(steps.empty() ? std::string() : steps.back(), c.lastStep);
        EXPECT_EQ(result.state, c.state);
        EXPECT_EQ(result.cancelled, c.cancelled);
        EXPECT_EQ(result.errorText.str(), c.errorText);
        EXPECT_FALSE(fs::exists(out));
        // A full bar means only that the run is over, so a caller has to read the result to learn
        // how it ended.
        EXPECT_EQ(task.progress->load(), 100);
    }
}

TEST(CImgConvertTaskTest, MonitorsMoveTheSharedCellWithinTheirSliceAndNeverBack) {
    // Both monitors write to this one cell, so a later phase starts from what an earlier one left,
    // and a smaller value is dropped.
    auto cell = std::make_shared<std::atomic<int>>(0);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // Stage 2 owns 20 to 40: 10 of 40 rows gives 20 + 20 * 10 / 40 = 25, and 5 of 40 would give
    // 22, which is below 25 and ignored.
    CCMNProgress resize(cell, cancel, 2);
    resize.base = 20;
    resize.span = 20;
    resize.SetTagFilter("Resiz");
    CCMNProgress save(cell, cancel, 1);
    save.base = 85;
    save.span = 15;
    // Without the filter the finished "Load/Image" report would put the save phase at 85 + 15 =
    // 100 while the image is still loading.
    save.SetTagFilter("Save/");
    const struct {
        CCMNProgress* monitor;
        const char* tag;
        int64_t done, total;
        int want;
    } kSteps[] = {
        {&resize, "Resize/Image", 10, 40, 25},
        {&resize, "Resize/Image", 5, 40, 25},    // lower: unchanged
        {&resize, "Resize/Image", 39, 0, 25},    // no total: unchanged
        {&save, "Load/Image", 10, 10, 25},       // another phase's tag
        {&save, "Save/Image", 1, 3, 90},         // 85 + 5 (toward zero)
        {&save, "Save/Image", 3, 3, 100},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(std::string(s.tag) + " " + std::to_string(s.done) + "/" + std::to_string(s.total));
        EXPECT_TRUE(s.monitor->OnProgress(s.tag, s.done, s.total));
        EXPECT_EQ(cell->load(), s.want);
    }
    EXPECT_EQ(save.GetStage(), 1);
    EXPECT_FALSE(save.IsCancelled());
    *cancel = true;
    // The monitor holds the shared flag itself, so a cancel made after its construction is seen.
    EXPECT_TRUE(save.IsCancelled());
}

// Aiming at a file size, the encoder writes the image again for every quality it tries: each
// pass moves the bar on, below 100 until the run ends; without a target one pass fills the save
// phase.
TEST(CImgConvertTaskTest, EveryPassOfATargetSizeSearchMovesTheBarAndOnlyTheEndReachesAHundred) {
    const struct {
        const char* what;
        const wchar_t* format;
        uint32_t targetSize;
        int passes;
        // False for twelve passes: with more passes than planned the bar may stand still below
        // 100, though it still may not go back.
        bool moves;  // each pass ends higher than the one before
    } kCases[] = {
        // Quality 80: six tries and the final write.
        {"jpeg searching its size", L"JPG", 40000, 7, true},
        {"jpeg, more passes than expected", L"JPEG", 40000, 12, false},
        {"jpeg, fewer passes than expected", L"jpg", 40000, 5, true},
        {"a single pass without a target", L"JPG", 0, 1, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        testing_support::TempDir dir;
        ScopedFakeConverters fakes;
        CImgConvertTask task;
        task.param.formatName = c.format;
        task.param.quality = 80;
        task.param.targetSize = c.targetSize;
        task.progress = std::make_shared<std::atomic<int>>(0);
        std::vector<int> afterPass;
        // Plays the encoder during the write, sending row reports to the save monitor that the run
        // registered.
        fakes.script->during = [&](const std::string& call) {
            if (call != "Write") return;
            IMonitorProgress* save = nullptr;
            for (IMonitorProgress* m : fakes.script->monitors) {
                if (m->GetStage() == 1) save = m;
            }
            // A failed assertion leaves only this lambda, not the test. The count of recorded
            // passes, checked after the run, then stops the test.
            ASSERT_NE(save, nullptr);
            for (int pass = 0; pass < c.passes; ++pass) {
                // The row falls from 99 back to 0 between passes while the bar must not fall. With
                // one pass and no target, row 99 gives 85 + 15 * 99 / 100 = 99, still short of
                // 100.
                for (int64_t row : {0, 40, 99}) save->OnProgress("Save/Image", row, 100);
                afterPass.push_back(task.progress->load());
            }
        };
        CImgTaskResult result;
        result.inputPath = L"/in/a.png";
        result.outputPath = SStringW((dir.path() / "a.jpg").wstring());
        ASSERT_TRUE(task.Run(&result));
        ASSERT_EQ(afterPass.size(), static_cast<size_t>(c.passes));
        for (size_t i = 0; i < afterPass.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_LT(afterPass[i], 100);
            EXPECT_GE(afterPass[i], 85);
            if (i > 0 && c.moves) { EXPECT_GT(afterPass[i], afterPass[i - 1]); }
            if (i > 0) { EXPECT_GE(afterPass[i], afterPass[i - 1]); }
        }
        EXPECT_EQ(task.progress->load(), 100);
    }
}

// The real engine: a cancel from another thread while a large image is scaled ends the run
// there, cancelled and without output.
TEST(CImgConvertTaskTest, ACancelDuringALongResizeEndsTheRunCancelled) {
    testing_support::TempDir dir;
    const fs::path source = dir.path() / "wide.png";
    // Noise at 12000 by 800, doubled in height below, makes the resize long enough to be caught
    // halfway.
    ASSERT_TRUE(testing_support::MakeImageWithPillow(
        "Image.merge('RGB', [Image.effect_noise((12000, 800), 60)] * 3).save(out)", source));
    CImgConvertTask task;
    task.progress = std::make_shared<std::atomic<int>>(0);
    task.param.formatName = L"PNG";
    task.param.width = 12000;
    task.param.height = 1600;
    CImgTaskResult result;
    result.inputPath = SStringW(source.wstring());
    result.outputPath = SStringW((dir.path() / "out.png").wstring());
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        task.Run(&result);
        ended = true;
    });
    // The resize's slice of the bar starts at 20.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Leaves the loop once the resize has moved the bar, the run has ended, or the deadline has
    // passed, so a stuck run cannot keep it waiting here.
    while (!ended && task.progress->load() <= 20 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Sampled before the cancel, because the bar jumps to 100 when the run ends. If the resize was
    // missed, the test fails instead of passing on a cancel that landed in another phase.
    const bool cancelledInResize = !ended && task.progress->load() > 20 && task.progress->load() < 40;
    task.Cancel();
    // The worker fills the result without a lock, so it may be read only after the join. The
    // checks also wait until here because leaving the test with a joinable thread would end the
    // process.
    worker.join();
    EXPECT_TRUE(cancelledInResize);
    EXPECT_EQ(result.cancelled, 1);
    EXPECT_EQ(result.state, CImgTaskResult::kConvertFailed);
    EXPECT_FALSE(fs::exists(dir.path() / "out.png"));
}

// The separator is added only where it is missing, so both spellings give the same subfolder path.
// Without a subfolder the text comes back unchanged, trailing slash included.
TEST(CImgConvertTaskTest, OutputDirGetsTheSubFolderOnlyWhenAsked) {
    const struct {
        const wchar_t* dir;
        bool sub;
        const wchar_t* want;
    } kCases[] = {
        {L"/out/", true, L"/out/PelloraRODiver"},
        {L"/out", true, L"/out/PelloraRODiver"},
        {L"/out/", false, L"/out/"},
        {L"/out", false, L"/out"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.dir);
        ImgConvertParam param;
        param.outputDir = c.dir;
        param.createSubFolder = c.sub;
        EXPECT_EQ(param.GetOutputDir().str(), c.want);
    }
}

}  // namespace
