// The PDF compression page in the real program, driven as a user drives it: PDFs dragged from a
// GTK window onto the page and one added through the file chooser, the strongest quick level
// and a custom folder picked in the combos, the batch started and one row cancelled with real
// clicks; then the report, the outputs, the untouched sources and a clean exit are checked.

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>

#include "../../shell/ListFileLine.h"
#include "PdfFixtures.h"
#include "PageProgramFixture.h"
#include "ProcessWakeups.h"
#include "Utf.h"

namespace {

using namespace program_testing;

// Window points of this page at 96 DPI (the window's 7-pixel shadow included).
constexpr int kLevelComboX = 1072, kLevelComboY = 175;
constexpr int kOutputComboX = 1015, kOutputComboY = 273;
constexpr int kFirstRowY = 195;  // the middle of the list's first row
constexpr int kFirstRowStartX = 766;  // its start/cancel button
constexpr int kStatusLeft = 560, kStatusRight = 740;  // the status column

class PdfCompressProgramGuiTest : public PageProgramFixture {
protected:
    PdfCompressProgramGuiTest() : PageProgramFixture("pdfpage") {}
    void OpenPdfPage(std::optional<Window>& main) { OpenPage(main, CardButtonX(2)); }
    // Opens the page, lists `files` dropped on it and starts the batch: `baseWindows` are the
    // windows before the drop.
    void StartBatchOf(std::optional<Window>& main, const std::vector<fs::path>& files, std::set<Window>& baseWindows) {
        ASSERT_NO_FATAL_FAILURE(OpenPdfPage(main));
        baseWindows = Windows();
        ASSERT_NO_FATAL_FAILURE(DragOntoPage(*main, files));
        const std::string count = std::to_string(files.size());
        ASSERT_TRUE(WaitLog("files loaded: module 4, " + count + " taken of " + count)) << Log();
        ASSERT_TRUE(WaitWindowsBack(baseWindows, 30)) << "a dialog stayed after the drop";
        ASSERT_TRUE(WaitPainted(*main)) << "the listed rows did not settle";
        ClickAt(m_display, *main, kStartX, kStartY);
        ASSERT_TRUE(WaitFor([&] { return !ProcessesOfRun("gsworker", m_runtime.path() / "rt").empty(); }, 20))
            << "no Ghostscript worker started";
    }
};

TEST_F(PdfCompressProgramGuiTest, AUserCompressesABatchAndCancelsOneFile) {
    using namespace pdf_fixtures;
    // The sources: the long one first, so its row runs first and can be cancelled mid-run.
    const std::string hostile = "a b %s 'q\" [x] (1) 名字.pdf";
    ASSERT_TRUE(MakeLongPdf(In("long.pdf"), 60));
    ASSERT_TRUE(MakeTextPdf(In("text.pdf"), 3));
    ASSERT_TRUE(MakePhotoPdf(In("photo.pdf"), 2, 1200));
    ASSERT_TRUE(MakeTextPdf(In("many.pdf"), 40));
    ASSERT_TRUE(MakeEncryptedPdf(In("text.pdf"), In("encrypted.pdf")));
    ASSERT_TRUE(WriteBytes(In("fake.pdf"), "This is a letter, not a PDF.\n"));
    ASSERT_TRUE(MakeTextPdf(In(hostile), 2));
    ASSERT_TRUE(MakeTextPdf(In("chosen.pdf"), 5));
    std::map<std::string, std::string> sources;
    for (const auto& entry : fs::directory_iterator(m_root / "in")) sources[entry.path().filename()] = ReadAll(entry.path());

    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(OpenPdfPage(main));
    Screenshot(*main, "pdfpage_before.png");

    // A real drag from a GTK window onto the drop area.
    const std::set<Window> baseWindows = Windows();
    {
        std::vector<fs::path> dropped;
        for (const char* name : {"long.pdf", "text.pdf", "photo.pdf", "many.pdf", "encrypted.pdf", "fake.pdf"}) {
            dropped.push_back(In(name));
        }
        dropped.push_back(In(hostile));
        ASSERT_NO_FATAL_FAILURE(DragOntoPage(*main, dropped));
    }
    // The loading dialog comes and goes; the rows are then listed.
    ASSERT_TRUE(WaitLog("files loaded: module 4, 7 taken of 7")) << Log();
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 30)) << "a dialog stayed after the drop";
    ShotWhenPainted(*main, "pdfpage_dropped.png");

    // The add button opens the file chooser; the path is typed into it.
    ClickAt(m_display, *main, kAddX, kAddY);
    std::optional<Window> chooser = WaitNewWindow(*main, 15, baseWindows);
    ASSERT_TRUE(chooser.has_value()) << "no file chooser";
    ShotWhenPainted(*chooser, "pdfpage_chooser.png");
    ASSERT_NO_FATAL_FAILURE(ChooseInChooser(*chooser, In("chosen.pdf").string()));
    ASSERT_TRUE(WaitLog("files loaded: module 4, 1 taken of 1")) << Log();
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 30)) << "the chooser or the loading dialog stayed";
    ShotWhenPainted(*main, "pdfpage_listed.png");

    // The strongest quick level: "高", the first of the level combo's three items.
    std::optional<Window> dropDown = PickInCombo(*main, kLevelComboX, kLevelComboY, 0, 3, baseWindows,
                                                 "pdfpage_level_dropdown.png");
    ASSERT_TRUE(dropDown.has_value()) << "the level combo did not open";
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 5));

    // A custom folder: "自定义目录", the third item of the output combo, then the folder chooser.
    dropDown = PickInCombo(*main, kOutputComboX, kOutputComboY, 2, 3, baseWindows, "");
    ASSERT_TRUE(dropDown.has_value()) << "the output combo did not open";
    // The drop-down closes, then the chooser opens.
    ASSERT_TRUE(WaitFor([&] { return Windows().count(*dropDown) == 0; }, 5));
    chooser = WaitNewWindow(*main, 15, baseWindows);
    ASSERT_TRUE(chooser.has_value()) << "no folder chooser";
    ASSERT_TRUE(WaitPainted(*chooser)) << "the folder chooser did not settle";
    // Out of the recent files first (a folder cannot be selected there): Alt+Home.
    {
        XWindowAttributes a{};
        XGetWindowAttributes(m_display, *chooser, &a);
        const Shot recent(m_display, *chooser, 0, 0, a.width, a.height);
        const KeyCode alt = XKeysymToKeycode(m_display, XK_Alt_L);
        XTestFakeKeyEvent(m_display, alt, True, CurrentTime);
        PressKey(m_display, XK_Home, false, false, 0);
        XTestFakeKeyEvent(m_display, alt, False, CurrentTime);
        XFlush(m_display);
        ASSERT_TRUE(WaitChanged(*chooser, recent, 0, 0, a.width, a.height)) << "Alt+Home did not leave the recent files";
    }
    ASSERT_NO_FATAL_FAILURE(ChooseInChooser(*chooser, (m_root / "out").string()));
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 10)) << "the folder chooser stayed";
    ShotWhenPainted(*main, "pdfpage_ready.png");

    // Start, then cancel the first (long) row while it runs: once its Ghostscript worker is at it
    // and its button has turned into the cancel button.
    const auto firstRowButton = [&] { return std::make_unique<Shot>(m_display, *main, kFirstRowStartX - 8, kFirstRowY - 8, 16, 16); };
    const std::unique_ptr<Shot> startButton = firstRowButton();
    ClickAt(m_display, *main, kStartX, kStartY);
    ASSERT_TRUE(WaitFor([&] { return !ProcessesOfRun("gsworker", m_runtime.path() / "rt").empty(); }, 20))
        << "no Ghostscript worker started";
    ASSERT_TRUE(WaitChanged(*main, *startButton, kFirstRowStartX - 8, kFirstRowY - 8, 16, 16))
        << "the first row's button did not become its cancel button";
    ShotWhenPainted(*main, "pdfpage_during.png");
    ASSERT_EQ(Log().find("file finished: result"), std::string::npos) << "the long file ended before it could be cancelled";
    const std::unique_ptr<Shot> cancelButton = firstRowButton();
    ClickAt(m_display, *main, kFirstRowStartX, kFirstRowY);
    ASSERT_TRUE(WaitChanged(*main, *cancelButton, kFirstRowStartX - 8, kFirstRowY - 8, 16, 16))
        << "the cancel button did not change under the click";
    Screenshot(*main, "pdfpage_cancelling.png");

    // The report: the failed-files list with the successes.
    const std::optional<Window> report = WaitReport(*main, "pdfpage_report.png");
    ASSERT_TRUE(report.has_value()) << "no report: " << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("run ended: 5 succeeded, 2 failed, 1 cancelled; report 3: "
                       "导出完成！成功5个，失败2个，用户取消1个，失败原因如下"),
              std::string::npos)
        << log;
    SendDelete(m_display, *report);
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 10)) << "the report stayed";
    // Each finished row shows its end, in the order listed, once the progress timer has ticked.
    const struct {
        const char* name;
        unsigned colour;
    } kRowEnds[] = {{"text.pdf", kSucceededGreen},  {"photo.pdf", kSucceededGreen}, {"many.pdf", kSucceededGreen},
                    {"encrypted.pdf", kFailedRed},  {"fake.pdf", kFailedRed},       {"hostile", kSucceededGreen},
                    {"chosen.pdf", kSucceededGreen}};
    for (size_t row = 0; row < std::size(kRowEnds); ++row) {
        SCOPED_TRACE(kRowEnds[row].name);
        EXPECT_TRUE(WaitRowColour(*main, kFirstRowY + static_cast<int>(row + 1) * kRowHeight, kStatusLeft, kStatusRight,
                                  kRowEnds[row].colour)
                        .has_value());
    }
    ShotWhenPainted(*main, "pdfpage_after.png");

    // Each file's outcome, as the page tallied it.
    const auto finished = [&](const std::string& name) { return FinishedOutcome(log, name); };
    for (const std::string name : {"text.pdf", "photo.pdf", "many.pdf", "chosen.pdf"}) {
        EXPECT_EQ(finished(name), "0 0 ") << name;
    }
    EXPECT_EQ(finished(hostile), "0 0 ");
    EXPECT_EQ(finished("long.pdf"), "2 0 ");
    EXPECT_EQ(finished("fake.pdf").substr(0, 2), "1 ");
    EXPECT_EQ(finished("encrypted.pdf").substr(0, 2), "1 ");

    // The outputs: one per success, under the source's name, smaller or an exact copy; in the
    // product sub-folder, which a new settings file switches on.
    const fs::path outDir = m_root / "out" / "PelloraRODiver";
    std::set<std::string> outputs;
    for (const auto& entry : fs::directory_iterator(outDir)) outputs.insert(entry.path().filename());
    EXPECT_EQ(outputs, (std::set<std::string>{"text.pdf", "photo.pdf", "many.pdf", "chosen.pdf", hostile}));
    for (const std::string& name : outputs) {
        const std::string out = ReadAll(outDir / name);
        const std::string& in = sources[name];
        EXPECT_TRUE(out.size() < in.size() || out == in) << name << ": " << out.size() << " from " << in.size();
        EXPECT_EQ(out.compare(0, 5, "%PDF-"), 0) << name;
    }
    // The sources are untouched.
    for (const auto& [name, bytes] : sources) EXPECT_EQ(ReadAll(In(name)), bytes) << name;

    // Close: confirm, and the program ends with 0 leaving no worker behind.
    const std::optional<int> code = CloseAndConfirm(*main);
    if (!code.has_value()) Screenshot(*main, "pdfpage_not_closed.png");
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(ProcessesOfRun("gsworker", m_runtime.path() / "rt").empty()) << "a Ghostscript worker is left";
}

TEST_F(PdfCompressProgramGuiTest, ClosingDuringABatchWaitsForTheWorkerAndEndsWithoutAReport) {
    ASSERT_TRUE(pdf_fixtures::MakeLongPdf(In("long.pdf"), 200));
    ASSERT_TRUE(pdf_fixtures::MakeTextPdf(In("text.pdf"), 3));
    const std::string longBytes = ReadAll(In("long.pdf"));
    std::optional<Window> main;
    std::set<Window> baseWindows;
    ASSERT_NO_FATAL_FAILURE(StartBatchOf(main, {In("long.pdf"), In("text.pdf")}, baseWindows));
    ShotWhenPainted(*main, "pdfpage_close_during_batch.png");

    const std::optional<int> code = CloseAndConfirm(*main);
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 0);
    const std::string log = Log();
    EXPECT_NE(log.find("file finished: result 2"), std::string::npos) << log;  // the running file, cancelled
    EXPECT_EQ(log.find("run ended:"), std::string::npos) << "a report at close: " << log;
    EXPECT_TRUE(ProcessesOfRun("gsworker", m_runtime.path() / "rt").empty()) << "a Ghostscript worker is left";
    EXPECT_EQ(ReadAll(In("long.pdf")), longBytes);
    // Nothing partial is left where the outputs go (next to the sources, in the product folder).
    std::vector<std::string> left;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(m_root / "in" / "PelloraRODiver", error)) {
        left.push_back(entry.path().filename());
    }
    EXPECT_TRUE(left.empty()) << left.front();
}

// Killed while Ghostscript writes, the program leaves the hidden output it was writing; the
// next start removes that very file.
TEST_F(PdfCompressProgramGuiTest, AHiddenOutputLeftByAKillGoesAtTheNextStart) {
    ASSERT_TRUE(pdf_fixtures::MakeLongPdf(In("long.pdf"), 200));
    std::optional<Window> main;
    std::set<Window> baseWindows;
    ASSERT_NO_FATAL_FAILURE(StartBatchOf(main, {In("long.pdf")}, baseWindows));
    const fs::path folder = m_root / "in" / "PelloraRODiver";
    const auto hiddenWritten = [&] {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            if (entry.path().filename().string().front() == '.' && entry.file_size(error) > 0) return true;
        }
        return false;
    };
    ASSERT_TRUE(WaitFor(hiddenWritten, 60)) << "Ghostscript wrote nothing";
    ASSERT_EQ(::kill(m_pid, SIGKILL), 0);
    ASSERT_TRUE(WaitExit(10).has_value());
    ASSERT_TRUE(hiddenWritten()) << "nothing left to clean up";

    std::optional<Window> again;
    ASSERT_NO_FATAL_FAILURE(OpenPdfPage(again));
    // The sub-folder the killed run made goes with its hidden output: it is left empty.
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(m_root / "in")) {
        left.push_back(fs::relative(entry.path(), m_root / "in"));
    }
    EXPECT_EQ(left, std::vector<std::string>{"long.pdf"});
}

// The batch ends while the close question is open: the question goes and is asked again without
// the running conversion; declined, it gives way to the run's report, and the program goes on.
TEST_F(PdfCompressProgramGuiTest, ABatchEndingDuringTheCloseQuestionReportsOnceTheQuestionIsDeclined) {
    ASSERT_TRUE(pdf_fixtures::MakeLongPdf(In("long.pdf"), 60));
    std::optional<Window> main;
    std::set<Window> baseWindows;
    ASSERT_NO_FATAL_FAILURE(StartBatchOf(main, {In("long.pdf")}, baseWindows));
    SendDelete(m_display, *main);
    const std::optional<Window> question = WaitBox(*main, 0, 0, 10);
    ASSERT_TRUE(question.has_value()) << "no close question";
    ASSERT_EQ(Log().find("file finished:"), std::string::npos) << "the batch ended before the question";
    ShotWhenPainted(*question, "pdfpage_close_question_running.png");

    ASSERT_TRUE(WaitLog("file finished:", 240)) << Log();
    // A box of the program (not the main window, nor the busy mask as large as it) other than
    // `except`.
    const auto box = [&](Window except) {
        return ProgramWindow([&](Window w, const XWindowAttributes& a) {
            return w != *main && w != except && a.c_class == InputOutput && a.width > 20 && a.width < 900;
        });
    };
    std::optional<Window> again;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (Windows().count(*question) != 0) return false;
            again = box(*question);
            return again.has_value();
        },
        15))
        << "the question was not asked again";
    ShotWhenPainted(*again, "pdfpage_close_question_ended.png");
    EXPECT_EQ(WindowTitle(m_display, *again), "提示");
    SendDelete(m_display, *again);  // declined
    std::optional<Window> report;
    ASSERT_TRUE(WaitFor([&] { return Windows().count(*again) == 0 && (report = box(*again)).has_value(); }, 15))
        << "no report after the question was declined: " << Log();
    ASSERT_TRUE(WaitLog("run ended:", 10)) << Log();
    ShotWhenPainted(*report, "pdfpage_report_after_question.png");
    SendDelete(m_display, *report);
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 10)) << "the report stayed";
    EXPECT_TRUE(ProcessAlive(m_pid)) << "the declined question closed the program";
    const std::optional<int> code = CloseAndConfirm(*main);
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 0);
}

}  // namespace

// The pointer resting on a row's widgets shows their tips: a failed row's status its error
// code and reason, the remove button its name.
TEST_F(PdfCompressProgramGuiTest, ThePointerRestingOnARowShowsTheTipsOfItsStatusAndButtons) {
    ASSERT_TRUE(pdf_fixtures::WriteBytes(In("fake.pdf"), "This is a letter, not a PDF.\n"));
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(OpenPdfPage(main));
    const std::set<Window> baseWindows = Windows();
    ASSERT_NO_FATAL_FAILURE(DragOntoPage(*main, {In("fake.pdf")}));
    ASSERT_TRUE(WaitLog("files loaded: module 4, 1 taken of 1")) << Log();
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 30)) << "a dialog stayed after the drop";
    ASSERT_NO_FATAL_FAILURE(RunBatchToItsEnd(*main, kStartX, kStartY, baseWindows, "tip_report"));
    // The remove button, the third of the row's buttons.
    ASSERT_NO_FATAL_FAILURE(CheckFailedRowTips(*main, baseWindows, kFirstRowY, kStatusLeft, kStatusRight,
                                               kFirstRowStartX + 64, "pdfpage_remove_button_tip"));
    const std::optional<int> code = CloseAndConfirm(*main);
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 0);
}

// The report opens over a page that shows the batch's end.
TEST_F(PdfCompressProgramGuiTest, TheReportOpensOverTheFinalRows) {
    ASSERT_TRUE(pdf_fixtures::MakeTextPdf(In("a.pdf"), 2));
    ASSERT_TRUE(pdf_fixtures::MakeTextPdf(In("b.pdf"), 3));
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(OpenPdfPage(main));
    CheckReportOverFinalRows(*main, {In("a.pdf"), In("b.pdf")},
                             {4, kDropX, kDropY, kStartX, kStartY, kFirstRowY, kStatusLeft, kStatusRight});
}

// Closing at once after the start: under the close question the page's total goes on moving.
TEST_F(PdfCompressProgramGuiTest, TheTotalMovesUnderTheCloseQuestion) {
    ASSERT_TRUE(pdf_fixtures::MakeLongPdf(In("long.pdf"), 200));
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(OpenPdfPage(main));
    CheckTheTotalMovesUnderTheCloseQuestion(*main, {In("long.pdf")},
                                            {4, kDropX, kDropY, kStartX, kStartY, kFirstRowY, kStatusLeft, kStatusRight});
}

// A box left open at the end of a run lets the program sleep as on an idle page: nothing on it or
// under it draws again while nothing changes, whether the run succeeded (the success box) or failed
// (the failed-files report). Counted, not timed: the switches of all the program's threads in a
// window of three seconds; a redraw each second, with its X round trips, takes tens.
TEST_F(PdfCompressProgramGuiTest, ABoxLeftOpenAfterARunLetsTheProgramSleep) {
    constexpr int kWindowSeconds = 3;
    constexpr uint64_t kMostSwitches = 4 * kWindowSeconds;  // the box's own twice-a-second tick, and spare
    const struct {
        const char* box;
        bool pdf;
        const char* ended;
    } kCases[] = {
        {"success box", true, "run ended: 1 succeeded, 0 failed, 0 cancelled; report 1"},
        {"failed-files report", false, "run ended: 0 succeeded, 1 failed, 0 cancelled; report 2"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.box);
        fs::remove_all(m_root / "in");
        fs::create_directories(m_root / "in");
        ASSERT_TRUE(c.pdf ? pdf_fixtures::MakeTextPdf(In("a.pdf"), 1)
                          : pdf_fixtures::WriteBytes(In("a.pdf"), "no PDF\n"));
        std::optional<Window> main;
        ASSERT_NO_FATAL_FAILURE(OpenPdfPage(main));
        const std::set<Window> before = Windows();
        ASSERT_NO_FATAL_FAILURE(DropAndWaitListed(*main, {In("a.pdf")}, 4, kDropX, kDropY, before));
        ASSERT_TRUE(WaitPainted(*main)) << "the page did not settle";
        ClickAt(m_display, *main, kStartX, kStartY);
        // Off the button, so that no tip of it is taken for the box.
        MovePointer(*main, kStartX, 40);
        ASSERT_TRUE(WaitLog("run ended:", 60)) << "the batch did not end: " << Log();
        EXPECT_NE(Log().find(c.ended), std::string::npos) << Log();
        const std::optional<Window> box = WaitBox(*main, 0, 0, 15);
        ASSERT_TRUE(box.has_value()) << "no box: " << Log();
        ASSERT_TRUE(WaitPainted(*box)) << "the box did not settle";

        EXPECT_LT(testing_support::FewestSwitchesInAWindow(m_pid, kWindowSeconds, kMostSwitches, 15), kMostSwitches)
            << "the program stays busy under the open box";
        SendDelete(m_display, *box);
        ASSERT_TRUE(WaitWindowsBack(before, 10)) << "the box stayed";
        const std::optional<int> code = CloseAndConfirm(*main);
        ASSERT_TRUE(code.has_value()) << "the program did not end";
        EXPECT_EQ(*code, 0);
    }
}

// A list far longer than the descriptors the program may open converts whole, and a later launch
// is still taken afterwards: a row holds no descriptor of its own.
TEST_F(PdfCompressProgramGuiTest, AListLongerThanTheDescriptorLimitConvertsAndALaterLaunchIsTaken) {
    constexpr int kFiles = 300;  // against 160 descriptors in all
    ASSERT_TRUE(pdf_fixtures::MakeTextPdf(m_root / "model.pdf", 1));
    const auto listOf = [&](int from, int to) {
        std::string list;
        for (int i = from; i < to; ++i) {
            const fs::path copy = In("f" + std::to_string(i) + ".pdf");
            fs::copy_file(m_root / "model.pdf", copy);
            list += shell_testing::ListFileLine(win32::DecodeUtf8(copy.string())) + "\r\n";
        }
        return list;
    };
    // The program as `prlimit --nofile=160:160` starts it; its launchers start as usual.
    m_startPrefix = {"/usr/bin/prlimit", "--nofile=160:160"};
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(OpenPdfPage(main));
    m_startPrefix.clear();
    const std::set<Window> baseWindows = Windows();
    m_data.WriteFile("ZoVIRAzovezidEr/temp/files.lst", listOf(0, kFiles));
    pid_t launcher = Spawn({"compresspdf", "files.lst"});
    EXPECT_EQ(WaitExit(launcher, 30), std::optional<int>(0));
    const std::string count = std::to_string(kFiles);
    ASSERT_TRUE(WaitLog("files loaded: module 4, " + count + " taken of " + count, 60)) << Log();
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 30)) << "a dialog stayed after the load";
    ASSERT_TRUE(WaitPainted(*main)) << "the listed rows did not settle";

    ClickAt(m_display, *main, kStartX, kStartY);
    ASSERT_TRUE(WaitLog("run ended:", 600)) << "the batch did not end";
    EXPECT_NE(Log().find("run ended: " + count + " succeeded, 0 failed, 0 cancelled"), std::string::npos) << Log();
    size_t outputs = 0;
    for (const auto& entry : fs::directory_iterator(m_root / "in" / "PelloraRODiver")) outputs += entry.is_regular_file();
    EXPECT_EQ(outputs, static_cast<size_t>(kFiles));
    if (const std::optional<Window> box = WaitBox(*main, 0, 0, 15)) SendDelete(m_display, *box);
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 10)) << "the end-of-run box stayed";

    // At rest after the run, another launch is taken and its file listed.
    m_data.WriteFile("ZoVIRAzovezidEr/temp/more.lst", listOf(kFiles, kFiles + 1));
    launcher = Spawn({"compresspdf", "more.lst"});
    EXPECT_EQ(WaitExit(launcher, 30), std::optional<int>(0));
    EXPECT_TRUE(WaitLog("files loaded: module 4, 1 taken of 1", 60)) << Log();
}
