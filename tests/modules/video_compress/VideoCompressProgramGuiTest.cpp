// The video compression page in the real program, driven as a user drives it: clips dragged from
// a GTK window onto the page and one added through the file chooser, one source deleted after it
// was listed, the batch started and the long clip stopped by its row button with real clicks;
// then the report, the outputs, the untouched sources and a clean exit are checked.

#include <map>
#include <set>

#include "ProgramGuiDriver.h"
#include "VideoTestSupport.h"

namespace {

using namespace program_testing;

// Window points of the layout at 96 DPI (the window's shadow included).
constexpr int kVideoCardButtonX = kWindowShadow + 40 + 226 + 103;
constexpr int kAddX = 76, kAddY = 120;
constexpr int kDropX = 440, kDropY = 370;
constexpr int kStartX = 1037, kStartY = 605;
constexpr int kFirstRowY = 195;        // the middle of the list's first row
constexpr int kFirstRowStartX = 754;   // its start/stop button
constexpr int kFirstRowRemoveX = 844;  // its remove button, the last
constexpr int kStatusLeft = 578, kStatusRight = 728;  // the status column

class VideoCompressProgramGuiTest : public ProgramGuiFixture {
protected:
    VideoCompressProgramGuiTest() : ProgramGuiFixture("videopage") {}
};

TEST_F(VideoCompressProgramGuiTest, AUserCompressesFourClipsStopsTheLongOneAndOneSourceIsGone) {
    // The long clip first, so that its row runs first and can be stopped mid-run.
    // 80 s: long enough to be stopped while it converts.
    ASSERT_TRUE(media_fixtures::RunFfmpeg({"-stream_loop", "3", "-i", video_test::Clip("long.mp4").string(), "-c", "copy",
                                           In("long.mp4").string()}));
    video_test::CopyClip("h264-30.mp4", In("large.mp4"));
    video_test::CopyClip("h264-15.mp4", In("gone.mp4"));
    // Black frames without the encoder's text header: any re-encode, header included, is larger.
    ASSERT_TRUE(media_fixtures::RunFfmpeg({"-f", "lavfi", "-i", "color=c=black:s=160x120:d=2:r=10", "-c:v", "libx264", "-crf",
                                           "51", "-preset", "veryslow", "-pix_fmt", "yuv420p", "-bsf:v",
                                           "filter_units=remove_types=6", In("low.mp4").string()}));
    std::map<std::string, std::string> sources;
    for (const auto& entry : fs::directory_iterator(m_root / "in")) sources[entry.path().filename()] = ReadAll(entry.path());

    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(OpenPage(main, kVideoCardButtonX, kAddX - 40, kAddY));
    Screenshot(*main, "videopage_before.png");

    const std::set<Window> baseWindows = Windows();
    ASSERT_NO_FATAL_FAILURE(DragOntoPage(*main, {In("long.mp4"), In("large.mp4"), In("gone.mp4")}, kDropX, kDropY));
    ASSERT_TRUE(WaitLog("files loaded: module 2, 3 taken of 3", 60)) << Log();
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 60)) << "a dialog stayed after the drop";

    // The add button opens the file chooser; the path is typed into it.
    ClickAt(m_display, *main, kAddX, kAddY);
    std::optional<Window> chooser = WaitNewWindow(*main, 15, baseWindows);
    ASSERT_TRUE(chooser.has_value()) << "no file chooser";
    ASSERT_NO_FATAL_FAILURE(ChooseInChooser(*chooser, In("low.mp4").string()));
    ASSERT_TRUE(WaitLog("files loaded: module 2, 1 taken of 1", 60)) << Log();
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 60)) << "the chooser or the loading dialog stayed";
    // The fourth row's facts (size, estimate, length) are probed after it is listed.
    ASSERT_TRUE(WaitRowColour(*main, kFirstRowY + 3 * kRowHeight, kStatusLeft, kStatusRight, kPendingBlue).has_value())
        << "the fourth row is not listed";
    ShotWhenPainted(*main, "videopage_listed.png");

    // A source goes after it was listed.
    fs::remove(In("gone.mp4"));
    sources.erase("gone.mp4");

    // The long clip runs once its row shows its progress (no longer the pending blue) and its
    // button has turned into the stop button.
    const Shot startButton(m_display, *main, kFirstRowStartX - 8, kFirstRowY - 8, 16, 16);
    ClickAt(m_display, *main, kStartX, kStartY);
    ASSERT_TRUE(WaitChanged(*main, startButton, kFirstRowStartX - 8, kFirstRowY - 8, 16, 16))
        << "the first row's button did not become its stop button";
    ASSERT_TRUE(WaitFor(
        [&] {
            Shot shot(m_display, *main);
            return shot.Valid() && !ColourInRow(shot, kFirstRowY, kStatusLeft, kStatusRight, kPendingBlue);
        },
        30))
        << "the long clip's row shows no progress";
    ShotWhenPainted(*main, "videopage_running.png");
    ASSERT_EQ(Log().find("file finished: result"), std::string::npos)
        << "the long clip ended before it could be stopped: " << Log();
    ClickAt(m_display, *main, kFirstRowStartX, kFirstRowY);

    const std::optional<Window> report = WaitReport(*main, "videopage_summary.png");
    ASSERT_TRUE(report.has_value()) << "no report: " << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("run ended: 2 succeeded, 1 failed, 1 cancelled; report 3: "
                       "导出完成！成功2个，失败1个，用户取消1个，失败原因如下"),
              std::string::npos)
        << log;
    SendDelete(m_display, *report);
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 10)) << "the report stayed";

    EXPECT_EQ(FinishedOutcome(log, "long.mp4"), "2 -1 用户停止");
    EXPECT_EQ(FinishedOutcome(log, "large.mp4"), "0 0 ");
    EXPECT_EQ(FinishedOutcome(log, "low.mp4"), "0 0 ");
    EXPECT_EQ(FinishedOutcome(log, "gone.mp4").substr(0, 2), "1 ");

    // Outputs beside the sources, in the product sub-folder (on by default): the large clip
    // smaller, the low-rate clip an exact copy; the stopped and the failed rows leave nothing.
    const fs::path outDir = m_root / "in" / "PelloraRODiver";
    std::set<std::string> outputs;
    for (const auto& entry : fs::directory_iterator(outDir)) outputs.insert(entry.path().filename());
    EXPECT_EQ(outputs, (std::set<std::string>{"large.mp4", "low.mp4"}));
    EXPECT_LT(ReadAll(outDir / "large.mp4").size(), sources["large.mp4"].size());
    EXPECT_TRUE(ReadAll(outDir / "low.mp4") == sources["low.mp4"])
        << "the low-rate clip's output is not its copy: " << ReadAll(outDir / "low.mp4").size() << " bytes from "
        << sources["low.mp4"].size();
    for (const auto& [name, bytes] : sources) EXPECT_TRUE(ReadAll(In(name)) == bytes) << name << " changed";

    const std::optional<int> code = CloseAndConfirm(*main);
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 0);
}

// The pointer resting on a failed row (its clip went after it was listed): its status shows the
// error's code and reason, its remove button its name.
TEST_F(VideoCompressProgramGuiTest, ThePointerRestingOnAFailedRowShowsTheTipsOfItsStatusAndButtons) {
    video_test::CopyClip("h264-15.mp4", In("gone.mp4"));
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(OpenPage(main, kVideoCardButtonX, kAddX - 40, kAddY));
    CheckTipsOfAGoneSourcesRow(*main, In("gone.mp4"),
                               {2, kDropX, kDropY, kStartX, kStartY, kFirstRowY, kStatusLeft, kStatusRight,
                                kFirstRowRemoveX, "videopage_remove_button_tip"});
}

// The report opens over a page that shows the batch's end.
TEST_F(VideoCompressProgramGuiTest, TheReportOpensOverTheFinalRows) {
    video_test::CopyClip("h264-15.mp4", In("a.mp4"));
    video_test::CopyClip("h264-15.mp4", In("b.mp4"));
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(OpenPage(main, kVideoCardButtonX, kAddX - 40, kAddY));
    CheckReportOverFinalRows(*main, {In("a.mp4"), In("b.mp4")},
                             {2, kDropX, kDropY, kStartX, kStartY, kFirstRowY, kStatusLeft, kStatusRight});
}

}  // namespace
