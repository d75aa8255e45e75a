// The PDF compression page in the real program, driven as a user drives it: PDFs dragged from a
// GTK window onto the page and one added through the file chooser, the strongest quick level
// and a custom folder picked in the combos, the batch started and one row cancelled with real
// clicks; then the report, the outputs, the untouched sources and a clean exit are checked.

#include <algorithm>
#include <map>
#include <set>

#include "PdfFixtures.h"
#include "PageProgramFixture.h"

namespace {

using namespace program_testing;

// Window points of this page at 96 DPI (the window's 7-pixel shadow included).
constexpr int kLevelComboX = 1072, kLevelComboY = 175;
constexpr int kOutputComboX = 1015, kOutputComboY = 273;
constexpr int kFirstRowY = 195;  // the middle of the list's first row
constexpr int kFirstRowStartX = 766;  // its start/cancel button

class PdfCompressProgramGuiTest : public PageProgramFixture {
protected:
    PdfCompressProgramGuiTest() : PageProgramFixture("pdfpage") {}
    void OpenPdfPage(std::optional<Window>& main) { OpenPage(main, CardButtonX(2)); }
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
    PumpGtk(300);
    gdk_display_flush(gdk_display_get_default());
    // The loading dialog comes and goes; the rows are then listed.
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 30)) << "a dialog stayed after the drop";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Screenshot(*main, "pdfpage_dropped.png");

    // The add button opens the file chooser; the path is typed into it.
    ClickAt(m_display, *main, kAddX, kAddY);
    std::optional<Window> chooser = WaitNewWindow(*main, 15, baseWindows);
    ASSERT_TRUE(chooser.has_value()) << "no file chooser";
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    Screenshot(*chooser, "pdfpage_chooser.png");
    ChooseInChooser(*chooser, In("chosen.pdf").string());
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 30)) << "the chooser or the loading dialog stayed";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Screenshot(*main, "pdfpage_listed.png");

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
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // Out of the recent files first (a folder cannot be selected there): Alt+Home.
    {
        const KeyCode alt = XKeysymToKeycode(m_display, XK_Alt_L);
        XTestFakeKeyEvent(m_display, alt, True, CurrentTime);
        PressKey(m_display, XK_Home, false, false, 0);
        XTestFakeKeyEvent(m_display, alt, False, CurrentTime);
        XFlush(m_display);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ChooseInChooser(*chooser, (m_root / "out").string());
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 10)) << "the folder chooser stayed";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Screenshot(*main, "pdfpage_ready.png");

    // Start, then cancel the first (long) row while it runs.
    ClickAt(m_display, *main, kStartX, kStartY);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    Screenshot(*main, "pdfpage_during.png");
    ASSERT_EQ(Log().find("file finished: result"), std::string::npos) << "the long file ended before it could be cancelled";
    ClickAt(m_display, *main, kFirstRowStartX, kFirstRowY);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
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
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // a tick of the progress timer
    Screenshot(*main, "pdfpage_after.png");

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
    ASSERT_NO_FATAL_FAILURE(OpenPdfPage(main));
    const std::set<Window> baseWindows = Windows();
    ASSERT_NO_FATAL_FAILURE(DragOntoPage(*main, {In("long.pdf"), In("text.pdf")}));
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 30)) << "a dialog stayed after the drop";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    ClickAt(m_display, *main, kStartX, kStartY);
    ASSERT_TRUE(WaitFor([&] { return !ProcessesOfRun("gsworker", m_runtime.path() / "rt").empty(); }, 20))
        << "no Ghostscript worker started";
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    Screenshot(*main, "pdfpage_close_during_batch.png");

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

}  // namespace

// The pointer resting on a row's widgets shows their tips: a failed row's status its error
// code and reason, the remove button its name.
TEST_F(PdfCompressProgramGuiTest, ThePointerRestingOnARowShowsTheTipsOfItsStatusAndButtons) {
    ASSERT_TRUE(pdf_fixtures::WriteBytes(In("fake.pdf"), "This is a letter, not a PDF.\n"));
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(OpenPdfPage(main));
    const std::set<Window> baseWindows = Windows();
    ASSERT_NO_FATAL_FAILURE(DragOntoPage(*main, {In("fake.pdf")}));
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 30)) << "a dialog stayed after the drop";
    ClickAt(m_display, *main, kStartX, kStartY);
    const std::optional<Window> report = WaitReport(*main, "pdfpage_tip_report.png");
    ASSERT_TRUE(report.has_value()) << "no report: " << Log();
    SendDelete(m_display, *report);
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 10)) << "the report stayed";

    // Moves the pointer to (x, y) of the main window in a short approach.
    const auto moveTo = [&](int x, int y) {
        for (int dx : {-6, -3, 0}) {
            int rootX = 0, rootY = 0;
            Window child = 0;
            XTranslateCoordinates(m_display, *main, DefaultRootWindow(m_display), x + dx, y, &rootX, &rootY, &child);
            XTestFakeMotionEvent(m_display, -1, rootX, rootY, CurrentTime);
            XFlush(m_display);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
    };
    // Rests the pointer there; the tooltip window that maps then, or none.
    const auto restOn = [&](int x, int y, const std::string& shotName) -> std::optional<Window> {
        moveTo(x, y);
        std::optional<Window> tip = WaitNewWindow(*main, 10, baseWindows);
        if (tip.has_value()) {
            Screenshot(*tip, shotName + "_tip.png");
            Screenshot(*main, shotName + ".png");
        }
        return tip;
    };
    const auto height = [&](Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(m_display, w, &a);
        return a.height;
    };
    // The status "失败" sits at the left of the status column, across the row's middle.
    constexpr int kStatusX = 594;
    const std::optional<Window> statusTip = restOn(kStatusX, kFirstRowY, "pdfpage_failed_row_tip");
    ASSERT_TRUE(statusTip.has_value()) << "no tooltip over the failed row's status";
    const int statusTipHeight = height(*statusTip);

    // Off the row the tip goes; on the remove button its own, one line, comes.
    moveTo(kStatusX, kFirstRowY + 200);
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 10, "pdfpage_tip_stayed")) << "the tooltip stayed off the row";
    constexpr int kRemoveX = kFirstRowStartX + 64;
    const std::optional<Window> removeTip = restOn(kRemoveX, kFirstRowY, "pdfpage_remove_button_tip");
    ASSERT_TRUE(removeTip.has_value()) << "no tooltip over the remove button";
    // The code and the reason are two lines.
    EXPECT_GT(statusTipHeight, height(*removeTip));

    moveTo(kStatusX, kFirstRowY + 200);
    ASSERT_TRUE(WaitWindowsBack(baseWindows, 10, "pdfpage_tip_stayed")) << "the tooltip stayed off the row";
    const std::optional<int> code = CloseAndConfirm(*main);
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 0);
}
