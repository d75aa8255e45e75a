// The image compression page in the real program, driven as a user drives it: photos and a
// folder dragged from a GTK window onto the page, PNG and the pixel size 320 x 240 set with real
// clicks and keys, the batch started; then the rows, the report, its "前往导出文件夹", the
// outputs and the untouched sources are checked.

#include <map>
#include <regex>
#include <set>

#include "ImageFixtures.h"
#include "ProgramGuiDriver.h"

namespace {

using namespace program_testing;
using testing_support::Identify;
using testing_support::MakeImage;

// Window points of the layout at 96 DPI (the window's shadow included).
constexpr int kImageCardButtonX = kWindowShadow + 40 + 103;
constexpr int kAddX = 76, kAddY = 120;
constexpr int kDropX = 440, kDropY = 370;
constexpr int kFormatY = 154, kPngX = 1080;
constexpr int kPixelModeX = 943, kPixelModeY = 259;
constexpr int kFirstModeRowY = 225, kRatioModeX = 1090, kSizeModeX = 1085;
constexpr int kPixelEditX = 940, kPixelWidthY = 330, kPixelHeightY = 368;
// The report's "前往导出文件夹", from its bottom right corner.
constexpr int kReportGoRight = 92, kReportGoBottom = 40;
constexpr int kStartX = 1037, kStartY = 605;
constexpr int kFirstRowY = 195;                       // the middle of the list's first row
constexpr int kFirstRowRemoveX = 830;                 // its remove button, the last
constexpr int kStatusLeft = 562, kStatusRight = 742;  // the status column
// The modes' radios and the chosen mode's panel below them.
constexpr int kModesLeft = 890, kModesTop = 212, kModesWidth = 300, kModesHeight = 180;

class ImageCompressProgramGuiTest : public ProgramGuiFixture {
protected:
    ImageCompressProgramGuiTest() : ProgramGuiFixture("imgpage") {}

    // A stand-in for the desktop's opener on the program's PATH: it writes what it was asked to
    // open into "opened.txt".
    std::string RecordingOpenerPath() {
        const fs::path bin = m_root / "bin";
        fs::create_directories(bin);
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (m_root / "opened.txt").string()
                                        << "'\n";
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        const char* path = std::getenv("PATH");
        return "PATH=" + bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
    }
    // The list of files by reason (588 x 462 with its shadow), of a load or of a batch.
    std::optional<Window> WaitResultList(Window main) {
        std::optional<Window> found;
        WaitFor(
            [&] {
                found = FindWindow(m_display, [&](Window w, const XWindowAttributes& a) {
                    return w != main && a.c_class == InputOutput && a.width == 588 && a.height == 462;
                });
                return found.has_value();
            },
            15);
        return found;
    }
    void OpenImagePage(std::optional<Window>& main) {
        OpenPage(main, kImageCardButtonX, kAddX - 40, kAddY, {RecordingOpenerPath()});
    }
};

TEST_F(ImageCompressProgramGuiTest, AUserCompressesPhotosToPngAtAPixelSize) {
    // The sources: photos with plain and hostile names, a folder with sub-folders, a JPEG cut in
    // half (listed, fails in conversion), a text file named .png and a report (refused when loading).
    const std::string hostile = "a b %s 'q\" [x] 名字.jpg";
    ASSERT_TRUE(MakeImage({"-size", "800x600", "gradient:red-blue"}, In("photo.jpg")));
    ASSERT_TRUE(MakeImage({"-size", "640x480", "plasma:"}, In(hostile)));
    ASSERT_TRUE(MakeImage({"-size", "400x300", "plasma:"}, In("whole.jpg")));
    testing_support::WriteTruncated(In("whole.jpg"), In("cut.jpg"), fs::file_size(In("whole.jpg")) / 2);
    fs::remove(In("whole.jpg"));
    testing_support::WriteBytes(In("fake.png"), "This is a letter, not a picture.\n");
    testing_support::WriteBytes(In("report.brf"), "brf\n");
    fs::create_directories(In("album/deeper"));
    ASSERT_TRUE(MakeImage({"-size", "1024x768", "gradient:green-yellow"}, In("album/c.bmp")));
    ASSERT_TRUE(MakeImage({"-size", "300x500", "plasma:"}, In("album/deeper/d.png")));
    std::map<std::string, std::string> sources;
    for (const auto& entry : fs::recursive_directory_iterator(m_root / "in")) {
        if (entry.is_regular_file()) sources[entry.path().string()] = testing_support::FileBytes(entry.path());
    }

    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(OpenImagePage(main));
    Screenshot(*main, "imgpage_before.png");

    // A real drag of the files and the folder; the refused files are listed by the main window.
    const std::set<Window> baseWindows = Windows();
    ASSERT_NO_FATAL_FAILURE(DragOntoPage(*main,
                                         {In("photo.jpg"), In(hostile), In("cut.jpg"), In("fake.png"),
                                          In("report.brf"), In("album")},
                                         kDropX, kDropY));
    ASSERT_TRUE(WaitFor([&] { return Log().find("files loaded: module 1, 5 taken of 7") != std::string::npos; }, 30))
        << Log();
    std::optional<Window> refused = WaitResultList(*main);
    ASSERT_TRUE(refused.has_value()) << "no list of refused files";
    ShotWhenPainted(*refused, "imgpage_refused.png");
    SendDelete(m_display, *refused);
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 10)) << "the refused files' list stayed";
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(WaitRowColour(*main, kFirstRowY + row * kRowHeight, kStatusLeft, kStatusRight, kPendingBlue).has_value());
    }
    ShotWhenPainted(*main, "imgpage_dropped.png");

    // A look at the other modes' panels; then PNG, the pixel mode, 320 x 240 typed over the
    // old values. Each click shows once the modes' area has changed.
    const auto clickMode = [&](int x, int y) {
        const Shot modes(m_display, *main, kModesLeft, kModesTop, kModesWidth, kModesHeight);
        ClickAt(m_display, *main, x, y);
        return WaitChanged(*main, modes, kModesLeft, kModesTop, kModesWidth, kModesHeight);
    };
    ASSERT_TRUE(clickMode(kRatioModeX, kFirstModeRowY)) << "the ratio mode did not show";
    ShotWhenPainted(*main, "imgpage_mode_ratio.png");
    ASSERT_TRUE(clickMode(kSizeModeX, kPixelModeY)) << "the size mode did not show";
    ShotWhenPainted(*main, "imgpage_mode_size.png");
    ClickAt(m_display, *main, kPngX, kFormatY);
    ASSERT_TRUE(clickMode(kPixelModeX, kPixelModeY)) << "the pixel mode did not show";
    ASSERT_TRUE(WaitPainted(*main)) << "the pixel mode's panel did not settle";
    for (const auto& [y, value] : {std::pair{kPixelWidthY, "320"}, std::pair{kPixelHeightY, "240"}}) {
        SCOPED_TRACE(value);
        // The edit shows its caret once it has the focus, and the value once typed.
        const auto edit = [&, y = y] { return Shot(m_display, *main, kPixelEditX - 30, y - 12, 60, 24); };
        const Shot unfocused = edit();
        ClickAt(m_display, *main, kPixelEditX, y);
        ASSERT_TRUE(WaitChanged(*main, unfocused, kPixelEditX - 30, y - 12, 60, 24)) << "the edit took no focus";
        PressKey(m_display, XK_a, false, true);
        TypeAscii(m_display, value);
        ASSERT_TRUE(WaitPainted(*main)) << "the typed value did not settle";
    }
    ShotWhenPainted(*main, "imgpage_ready.png");

    ClickAt(m_display, *main, kStartX, kStartY);
    ASSERT_TRUE(WaitFor([&] { return Log().find("run ended:") != std::string::npos; }, 120)) << Log();
    std::optional<Window> report = WaitResultList(*main);
    ASSERT_TRUE(report.has_value()) << "no report";
    ShotWhenPainted(*report, "imgpage_report.png");
    const std::string log = Log();
    EXPECT_NE(log.find("run ended: 4 succeeded, 1 failed, 0 cancelled; report 3: 导出完成！成功4个，失败1个，失败原因如下"),
              std::string::npos)
        << log;
    {
        XWindowAttributes a{};
        XGetWindowAttributes(m_display, *report, &a);
        ClickAt(m_display, *report, a.width - kReportGoRight, a.height - kReportGoBottom);
    }
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 10)) << "the report stayed";
    // Each row shows its end, in the order listed, once the progress timer has ticked.
    const unsigned kRowEnds[] = {kSucceededGreen, kSucceededGreen, kFailedRed, kSucceededGreen, kSucceededGreen};
    for (int row = 0; row < 5; ++row) {
        SCOPED_TRACE(row);
        EXPECT_TRUE(WaitRowColour(*main, kFirstRowY + row * kRowHeight, kStatusLeft, kStatusRight, kRowEnds[row]).has_value());
    }
    ShotWhenPainted(*main, "imgpage_after.png");

    // Each row's outcome as the page recorded it: 1 succeeded, 0 failed.
    const auto finished = [&](const fs::path& file) {
        const std::string line = "image finished: result ";
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            const size_t end = log.find('\n', at);
            if (log.compare(end - file.string().size(), file.string().size(), file.string()) == 0) {
                return log.substr(at + line.size(), 1);
            }
        }
        return std::string("none");
    };
    for (const fs::path& file : {In("photo.jpg"), In(hostile), In("album/c.bmp"), In("album/deeper/d.png")}) {
        EXPECT_EQ(finished(file), "1") << file;
    }
    EXPECT_EQ(finished(In("cut.jpg")), "0");

    // The outputs: PNG at 320 x 240 in the product folder beside each source; nothing for the
    // cut JPEG; the sources untouched.
    std::set<std::string> outputs;
    for (const auto& entry : fs::recursive_directory_iterator(m_root / "in")) {
        if (entry.is_regular_file() && sources.count(entry.path().string()) == 0) {
            outputs.insert(fs::relative(entry.path(), m_root / "in").string());
        }
    }
    const std::string png = hostile.substr(0, hostile.size() - 3) + "png";
    EXPECT_EQ(outputs, (std::set<std::string>{"PelloraRODiver/photo.png", "PelloraRODiver/" + png,
                                              "album/PelloraRODiver/c.png", "album/deeper/PelloraRODiver/d.png"}));
    for (const std::string& output : outputs) {
        // Under a plain name: ImageMagick reads "[x]" in a name as a frame choice.
        const fs::path plain = m_root / "identify.png";
        fs::copy_file(m_root / "in" / output, plain, fs::copy_options::overwrite_existing);
        EXPECT_EQ(Identify(plain, "%m %wx%h"), "PNG 320x240") << output;
    }
    for (const auto& [path, bytes] : sources) EXPECT_EQ(testing_support::FileBytes(path), bytes) << path;

    // "前往导出文件夹" opened the folder of the first row's output.
    EXPECT_EQ(ReadAll(m_root / "opened.txt"), (m_root / "in" / "PelloraRODiver").string() + "/\n");

    // Close: confirm, and the program ends with 0.
    const std::optional<int> code = CloseAndConfirm(*main);
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 0);
}

// The pointer resting on a failed row (its photo went after it was listed): its status shows the
// error's code and reason, its remove button its name.
TEST_F(ImageCompressProgramGuiTest, ThePointerRestingOnAFailedRowShowsTheTipsOfItsStatusAndButtons) {
    ASSERT_TRUE(MakeImage({"-size", "400x300", "plasma:"}, In("gone.jpg")));
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(OpenImagePage(main));
    CheckTipsOfAGoneSourcesRow(*main, In("gone.jpg"),
                               {1, kDropX, kDropY, kStartX, kStartY, kFirstRowY, kStatusLeft, kStatusRight,
                                kFirstRowRemoveX, "imgpage_remove_button_tip"});
}

// The report opens over a page that shows the batch's end.
TEST_F(ImageCompressProgramGuiTest, TheReportOpensOverTheFinalRows) {
    ASSERT_TRUE(MakeImage({"-size", "320x240", "plasma:"}, In("a.jpg")));
    ASSERT_TRUE(MakeImage({"-size", "320x240", "gradient:red-blue"}, In("b.png")));
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(OpenImagePage(main));
    CheckReportOverFinalRows(*main, {In("a.jpg"), In("b.png")},
                             {1, kDropX, kDropY, kStartX, kStartY, kFirstRowY, kStatusLeft, kStatusRight});
}

// Closing at once after the start of four large PNG photos: under the close question the
// page's total goes on moving.
TEST_F(ImageCompressProgramGuiTest, TheTotalMovesUnderTheCloseQuestion) {
    std::vector<fs::path> photos;
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) {
        photos.push_back(In(name));
        ASSERT_TRUE(MakeImage({"-size", "3000x2000", "xc:gray", "+noise", "Random"}, photos.back()));
    }
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(OpenImagePage(main));
    CheckTheTotalMovesUnderTheCloseQuestion(*main, photos,
                                            {1, kDropX, kDropY, kStartX, kStartY, kFirstRowY, kStatusLeft, kStatusRight});
}

}  // namespace
