#pragma once
// A user at the real program's feature pages: GTK pumping for the test's own drag source, real
// drags of files onto a page, picks in a combo's drop-down, typing into the GTK file chooser,
// waiting for dialogs to come and go, for pictures to settle and for log lines, screenshots, row
// tooltips under a resting pointer, and the confirmed close. Built on ProgramFixture; for the
// whole-program GUI tests of the feature pages (which link GTK and see tests/uikit). Test thread
// only. Every wait is for a condition, with a deadline.

#include <gtk/gtk.h>

#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "GtkUriSource.h"
#include "ProgramUnderTest.h"
#include "TestOutput.h"

// After gtest (in ProgramUnderTest.h): X11's macros break its headers.
#include <X11/extensions/Xcomposite.h>

namespace program_testing {

// The window's shadow at 96 DPI: window points of the layouts are offset by it.
inline constexpr int kWindowShadow = 7;
// The lists' rows, of every page; the colours of a row's status: pending, succeeded, failed.
inline constexpr int kRowHeight = 45;  // 44 and the rule below
inline constexpr unsigned kPendingBlue = 0x1779E2;
inline constexpr unsigned kSucceededGreen = 0x08AF62;
inline constexpr unsigned kFailedRed = 0xF73838;
// The right end of every page's total-progress bar, at the foot of its list.
inline constexpr int kTotalBarEndX = 785, kTotalBarY = 620;

// How long the program may take to answer a click, a key or a drop: a guard against a hang with
// room for a slow, busy machine (two cores, or eight at a load of 25), not a measure of speed.
inline constexpr int kAnswerSeconds = 60;

inline void PumpGtk(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    do {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (Clock::now() < until);
}

inline bool PumpGtkUntil(const std::function<bool()>& done, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (Clock::now() > deadline) return false;
        PumpGtk(10);
    }
    return true;
}

class ProgramGuiFixture : public ProgramFixture {
protected:
    // `prefix` names the test's scratch folder and its screenshots ("pdfpage" …).
    explicit ProgramGuiFixture(std::string prefix) : m_prefix(std::move(prefix)) {}

    void SetUp() override {
        ProgramFixture::SetUp();
        if (IsSkipped()) return;
        if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no GTK display";
        // Plain ASCII folders: the file chooser's path is typed key by key.
        m_root = fs::path("/tmp") / ("pellora-" + m_prefix + "-" + std::to_string(getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "in");
        fs::create_directories(m_root / "out");
        m_stderr = m_root / "stderr.txt";
    }
    void TearDown() override {
        ProgramFixture::TearDown();
        if (!m_root.empty()) fs::remove_all(m_root);
    }

    fs::path In(const std::string& name) const { return m_root / "in" / name; }
    void Screenshot(Window window, const std::string& name) const {
        Shot shot(m_display, window);
        // A window that went meanwhile gives no picture.
        if (shot.Valid()) {
            EXPECT_TRUE(shot.SavePng(testing_support::TestOutputPath(name)));
        }
    }
    // The screenshot of `window` once its picture has settled (WaitPainted); a picture that does
    // not settle is a failure, and is saved all the same for a look.
    void ShotWhenPainted(Window window, const std::string& name) {
        EXPECT_TRUE(WaitPainted(window)) << name << ": the window's picture did not settle";
        Screenshot(window, name);
    }
    // What the screen shows over `window`'s rectangle, windows above it (a tooltip) included.
    void ScreenScreenshot(Window window, const std::string& name) const {
        XWindowAttributes a{};
        XGetWindowAttributes(m_display, window, &a);
        Shot shot(m_display, DefaultRootWindow(m_display), a.x, a.y, a.width, a.height);
        EXPECT_TRUE(shot.SavePng(testing_support::TestOutputPath(name))) << name;
    }

    // Waits until the program's log holds `text`.
    bool WaitLog(const std::string& text, int seconds = 30) {
        return WaitFor([&] { return Log().find(text) != std::string::npos; }, seconds);
    }
    // The left-most x between `fromX` and `toX` where the band of 20 rows around the row middle
    // `rowY` of `shot` shows `colour` (0xRRGGBB, give or take a little); none when it does not.
    static std::optional<int> ColourInRow(const Shot& shot, int rowY, int fromX, int toX, unsigned colour) {
        const Pixel want{static_cast<int>(colour >> 16), static_cast<int>((colour >> 8) & 0xFF),
                         static_cast<int>(colour & 0xFF)};
        for (int x = fromX; x < toX && x < shot.Width(); ++x) {
            for (int y = rowY - 10; y <= rowY + 10 && y < shot.Height(); ++y) {
                const Pixel p = shot.At(x, y);
                if (std::abs(p.r - want.r) < 16 && std::abs(p.g - want.g) < 16 && std::abs(p.b - want.b) < 16) return x;
            }
        }
        return std::nullopt;
    }
    // Waits until the row whose middle is at `rowY` of the main window shows `colour` in its
    // status column (`fromX` to `toX`); its left-most point there.
    std::optional<int> WaitRowColour(Window main, int rowY, int fromX, int toX, unsigned colour, int seconds = 30) {
        std::optional<int> found;
        WaitFor(
            [&] {
                Shot shot(m_display, main);
                return shot.Valid() && (found = ColourInRow(shot, rowY, fromX, toX, colour)).has_value();
            },
            seconds);
        return found;
    }

    // A mapped top-level window of the program other than the main window (a dialog or a
    // drop-down).
    std::optional<Window> OtherWindow(Window main, const std::set<Window>& known = {}) {
        return ProgramWindow([&](Window w, const XWindowAttributes& a) {
            return w != main && known.count(w) == 0 && a.c_class == InputOutput && a.width > 20 && a.height > 20;
        });
    }
    // Mapped top-level windows of the program that show something (drag-and-drop helpers are
    // input-only).
    std::set<Window> Windows() {
        std::set<Window> shown;
        for (Window w : MappedTopLevels(m_display)) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(m_display, w, &a) != 0 && a.c_class == InputOutput && a.width > 20 &&
                a.height > 20 && WindowPid(m_display, w) == m_started) {
                shown.insert(w);
            }
        }
        return shown;
    }
    std::optional<Window> WaitNewWindow(Window main, int seconds, const std::set<Window>& before) {
        std::optional<Window> found;
        WaitFor([&] { return (found = OtherWindow(main, before)).has_value(); }, seconds);
        return found;
    }
    // Waits until only the windows of `before` are mapped; otherwise the first other one is
    // written to "<prefix>_stuck.png" (or `failName`.png) for a look, and a failure names what
    // came and what went.
    bool WaitWindowsBack(const std::set<Window>& before, int seconds, const std::string& failName = "") {
        if (WaitFor([&] { return Windows() == before; }, seconds)) return true;
        const std::set<Window> now = Windows();
        std::string change;
        for (Window w : now) {
            if (before.count(w) != 0) continue;
            XWindowAttributes a{};
            XGetWindowAttributes(m_display, w, &a);
            change += " came: " + std::to_string(a.width) + "x" + std::to_string(a.height) + " \"" +
                      WindowTitle(m_display, w) + "\";";
            if (change.find(" came: ") == change.rfind(" came: ")) {
                Screenshot(w, (failName.empty() ? m_prefix + "_stuck" : failName) + ".png");
            }
        }
        for (Window w : before) {
            if (now.count(w) == 0) change += " went: window " + std::to_string(w) + ";";
        }
        ADD_FAILURE() << "the program's windows did not come back to those before:" << change;
        return false;
    }
    std::string Log() const { return ReadAll(m_stderr); }

    // Opens the combo at (x, y) of the main window and clicks item `item` of its `count` items in
    // the drop-down, which is written to `shotName` when one is given; the drop-down's window.
    std::optional<Window> PickInCombo(Window main, int x, int y, int item, int count, const std::set<Window>& before,
                                      const std::string& shotName) {
        ClickAt(m_display, main, x, y);
        std::optional<Window> dropDown = WaitNewWindow(main, 5, before);
        if (!dropDown) return dropDown;
        EXPECT_TRUE(WaitPainted(*dropDown)) << "the drop-down was not painted";
        if (!shotName.empty()) Screenshot(*dropDown, shotName);
        XWindowAttributes a{};
        XGetWindowAttributes(m_display, *dropDown, &a);
        ClickAt(m_display, *dropDown, a.width / 2, a.height * (2 * item + 1) / (2 * count));
        return dropDown;
    }

    // Moves the real pointer to (x, y) of `window` in a short approach, as a hand does (the pauses
    // pace the motion; the kit's tip waits for the pointer to come to rest).
    void MovePointer(Window window, int x, int y) {
        for (int dx : {-6, -3, 0}) {
            int rootX = 0, rootY = 0;
            Window child = 0;
            XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), x + dx, y, &rootX, &rootY, &child);
            XTestFakeMotionEvent(m_display, -1, rootX, rootY, CurrentTime);
            XFlush(m_display);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
    }
    int WindowHeight(Window w) const {
        XWindowAttributes a{};
        XGetWindowAttributes(m_display, w, &a);
        return a.height;
    }
    // Rests the pointer at (x, y) of `main`; the tip that maps then, once painted, or none. The
    // tip alone goes to "<shotName>_tip.png", the screen over the main window with it (the
    // list's header band and the tip over the rows) to "<shotName>.png".
    std::optional<Window> RestOn(Window main, int x, int y, const std::set<Window>& before, const std::string& shotName) {
        MovePointer(main, x, y);
        std::optional<Window> tip = WaitNewWindow(main, 10, before);
        if (!tip) return tip;
        ShotWhenPainted(*tip, shotName + "_tip.png");
        ScreenScreenshot(main, shotName + ".png");
        return tip;
    }
    // The pointer resting on a failed row, whose middle is at `rowY`: its status (where the
    // failure's red first shows between `statusFromX` and `statusToX`) shows the error's code and
    // reason in two lines, then its button at `buttonX` its one-line name. Screenshots
    // "<prefix>_failed_row_tip" and `buttonShot`, each with "_tip" for the tip alone.
    void CheckFailedRowTips(Window main, const std::set<Window>& before, int rowY, int statusFromX, int statusToX,
                            int buttonX, const std::string& buttonShot) {
        const std::optional<int> statusX = WaitRowColour(main, rowY, statusFromX, statusToX, kFailedRed);
        if (!statusX) Screenshot(main, m_prefix + "_no_failed_row.png");
        ASSERT_TRUE(statusX.has_value()) << "the row shows no failure";
        const std::optional<Window> statusTip = RestOn(main, *statusX + 2, rowY, before, m_prefix + "_failed_row_tip");
        ASSERT_TRUE(statusTip.has_value()) << "no tooltip over the failed row's status";
        const int statusTipHeight = WindowHeight(*statusTip);

        // Off the row the tip goes; on the button its own comes.
        MovePointer(main, *statusX, rowY + 200);
        ASSERT_TRUE(WaitWindowsBack(before, 10, m_prefix + "_tip_stayed")) << "the tooltip stayed off the row";
        const std::optional<Window> buttonTip = RestOn(main, buttonX, rowY, before, buttonShot);
        ASSERT_TRUE(buttonTip.has_value()) << "no tooltip over the row's button";
        EXPECT_GT(statusTipHeight, WindowHeight(*buttonTip)) << "the status tip is not two lines";
        MovePointer(main, *statusX, rowY + 200);
        ASSERT_TRUE(WaitWindowsBack(before, 10, m_prefix + "_tip_stayed")) << "the tooltip stayed off the row";
    }
    // `files`, dragged onto the main window's point (x, y), are all listed by the page `module`
    // and the loading dialog has gone, leaving the windows of `before`.
    void DropAndWaitListed(Window main, const std::vector<fs::path>& files, int module, int x, int y,
                           const std::set<Window>& before) {
        ASSERT_NO_FATAL_FAILURE(DragOntoPage(main, files, x, y));
        const std::string count = std::to_string(files.size());
        ASSERT_TRUE(WaitLog("files loaded: module " + std::to_string(module) + ", " + count + " taken of " + count, 60))
            << Log();
        ASSERT_TRUE(WaitWindowsBack(before, 60)) << "a dialog stayed after the drop";
    }
    // Where a page keeps what the batch-end check needs (window points of the main window).
    struct BatchEndPage {
        int module;                   // as the page's "files loaded" log line names it
        int dropX, dropY;             // on the drop area
        int startX, startY;           // the batch's start button
        int rowY;                     // the middle of the list's first row
        int statusLeft, statusRight;  // its status column
    };
    // Where a page keeps what the row-tip check needs: the same and a row button.
    struct RowTipPage : BatchEndPage {
        int buttonX;                    // one of its buttons
        std::string buttonShot;         // the button tip's screenshot
    };
    // A failed row's tips on the open page: `source`, dropped onto it and gone once listed, fails
    // in the batch; then CheckFailedRowTips, and the confirmed close ends the program with 0.
    void CheckTipsOfAGoneSourcesRow(Window main, const fs::path& source, const RowTipPage& page) {
        const std::set<Window> before = Windows();
        ASSERT_NO_FATAL_FAILURE(DropAndWaitListed(main, {source}, page.module, page.dropX, page.dropY, before));
        ASSERT_TRUE(WaitRowColour(main, page.rowY, page.statusLeft, page.statusRight, kPendingBlue).has_value())
            << "the row is not listed";
        fs::remove(source);
        ASSERT_NO_FATAL_FAILURE(RunBatchToItsEnd(main, page.startX, page.startY, before, "tip_report"));
        ASSERT_NO_FATAL_FAILURE(CheckFailedRowTips(main, before, page.rowY, page.statusLeft, page.statusRight,
                                                   page.buttonX, page.buttonShot));
        const std::optional<int> code = CloseAndConfirm(main);
        ASSERT_TRUE(code.has_value()) << "the program did not end";
        EXPECT_EQ(*code, 0);
    }
    // `sources`, dropped onto the open page, are converted in one batch. When its report opens,
    // the main window's own picture under it (kept whole by the server: composite redirection)
    // shows every row ended, its status in the success green or the failure red, the total's bar
    // full and the start button as before the start. The screen over the main window, the report
    // on it, goes to "<prefix>_report_over_final_rows.png"; then the report and the program close.
    void CheckReportOverFinalRows(Window main, const std::vector<fs::path>& sources, const BatchEndPage& page) {
        const std::set<Window> before = Windows();
        ASSERT_NO_FATAL_FAILURE(DropAndWaitListed(main, sources, page.module, page.dropX, page.dropY, before));
        const int lastRowY = page.rowY + static_cast<int>(sources.size() - 1) * kRowHeight;
        ASSERT_TRUE(WaitRowColour(main, lastRowY, page.statusLeft, page.statusRight, kPendingBlue).has_value())
            << "the rows are not listed";
        XCompositeRedirectWindow(m_display, main, CompositeRedirectAutomatic);
        XSync(m_display, False);
        ASSERT_TRUE(WaitPainted(main)) << "the page did not settle";
        const auto startButton = [&] { return std::make_unique<Shot>(m_display, main, page.startX - 100, page.startY - 12, 200, 24); };
        const std::unique_ptr<Shot> idle = startButton();

        ClickAt(m_display, main, page.startX, page.startY);
        // Off the button, so that no tip of it is taken for the report.
        MovePointer(main, page.startX, 40);
        ASSERT_TRUE(WaitLog("run ended:", 240)) << "the batch did not end: " << Log();
        const std::optional<Window> report = WaitBox(main, 0, 0, kAnswerSeconds);
        ASSERT_TRUE(report.has_value()) << "no report: " << Log();
        // At once: what the page showed when the report opened.
        const Shot underReport(m_display, main);
        const std::unique_ptr<Shot> button = startButton();
        ASSERT_TRUE(WaitPainted(*report)) << "the report did not settle";
        ScreenScreenshot(main, m_prefix + "_report_over_final_rows.png");
        EXPECT_TRUE(button->SameAs(*idle)) << "the start button does not show its start caption";
        EXPECT_TRUE(IsAccent(underReport.At(kTotalBarEndX, kTotalBarY))) << "the total's bar is not full";
        for (size_t row = 0; row < sources.size(); ++row) {
            SCOPED_TRACE("row " + std::to_string(row));
            const int y = page.rowY + static_cast<int>(row) * kRowHeight;
            EXPECT_TRUE(ColourInRow(underReport, y, page.statusLeft, page.statusRight, kSucceededGreen).has_value() ||
                        ColourInRow(underReport, y, page.statusLeft, page.statusRight, kFailedRed).has_value())
                << "the row does not show its end";
        }
        if (HasFailure()) underReport.SavePng(testing_support::TestOutputPath(m_prefix + "_under_report.png"));
        SendDelete(m_display, *report);
        ASSERT_TRUE(WaitWindowsBack(before, kAnswerSeconds)) << "the report stayed";
        const std::optional<int> code = CloseAndConfirm(main);
        ASSERT_TRUE(code.has_value()) << "the program did not end";
        EXPECT_EQ(*code, 0);
    }

    // `sources`, dropped onto the open page, are converted in one batch, and the window's close is
    // asked for at once: while the close question is open, the screen over the page's total (the
    // page under the question's mask) moves as the run goes on; confirmed, the program ends with
    // 0. The screen over the main window goes to "<prefix>_total_under_close_question.png".
    void CheckTheTotalMovesUnderTheCloseQuestion(Window main, const std::vector<fs::path>& sources,
                                                 const BatchEndPage& page) {
        const std::set<Window> before = Windows();
        ASSERT_NO_FATAL_FAILURE(DropAndWaitListed(main, sources, page.module, page.dropX, page.dropY, before));
        ASSERT_TRUE(WaitPainted(main)) << "the page did not settle";
        ClickAt(m_display, main, page.startX, page.startY);
        SendDelete(m_display, main);
        const std::optional<Window> question = WaitBox(main, 0, 0, kAnswerSeconds);
        ASSERT_TRUE(question.has_value()) << "no close question";
        ASSERT_TRUE(WaitPainted(*question)) << "the question did not settle";
        XWindowAttributes a{};
        XGetWindowAttributes(m_display, main, &a);
        const auto total = [&] {
            return std::make_unique<Shot>(m_display, DefaultRootWindow(m_display), a.x, a.y + kTotalBarY - 15,
                                          a.width, 30);
        };
        const std::unique_ptr<Shot> asked = total();
        bool moved = false;
        WaitFor(
            [&] {
                moved = !total()->SameAs(*asked);
                // Only while the question is open: a new one would bring a new mask.
                return moved || Windows().count(*question) == 0;
            },
            60);
        ScreenScreenshot(main, m_prefix + "_total_under_close_question.png");
        EXPECT_TRUE(moved && Windows().count(*question) != 0) << "the total stood still under the question: " << Log();
        const std::optional<int> code =
            Windows().count(*question) != 0 ? ConfirmAndWaitExit(*question) : CloseAndConfirm(main);
        ASSERT_TRUE(code.has_value()) << "the program did not end";
        EXPECT_EQ(*code, 0);
    }

    // Starts the batch by the button at (`startX`, `startY`) and waits for its end; the report it
    // brings, if any, is photographed as "<prefix>_`shotName`.png" and closed.
    void RunBatchToItsEnd(Window main, int startX, int startY, const std::set<Window>& before,
                          const std::string& shotName) {
        ClickAt(m_display, main, startX, startY);
        ASSERT_TRUE(WaitLog("run ended:", 240)) << "the batch did not end: " << Log();
        if (const std::optional<Window> report = WaitBox(main, 0, 0, kAnswerSeconds); report.has_value()) {
            ShotWhenPainted(*report, m_prefix + "_" + shotName + ".png");
            SendDelete(m_display, *report);
        }
        ASSERT_TRUE(WaitWindowsBack(before, kAnswerSeconds)) << "the report stayed";
    }

    // Drags `files` for real from a GTK window of the test onto the main window's point (x, y).
    void DragOntoPage(Window main, const std::vector<fs::path>& files, int x, int y) {
        std::vector<std::string> uris;
        for (const fs::path& file : files) uris.push_back(uikit_testing::FileUri(file.string()));
        {
            uikit_testing::UriSource source(uris);
            ASSERT_TRUE(PumpGtkUntil([&] { return source.IsLaidOut(); }, kAnswerSeconds));
            XTestFakeMotionEvent(m_display, -1, 60, 60, CurrentTime);
            XFlush(m_display);
            ASSERT_TRUE(PumpGtkUntil([&] { return source.pointerInside; }, kAnswerSeconds));
            XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
            XFlush(m_display);
            for (int step = 1; step <= 4 && !source.began; ++step) {
                XTestFakeMotionEvent(m_display, -1, 60 + step * 10, 60, CurrentTime);
                XFlush(m_display);
                PumpGtkUntil([&] { return source.began; }, 1);
            }
            ASSERT_TRUE(PumpGtkUntil([&] { return source.began; }, kAnswerSeconds)) << "the drag did not begin";
            int rootX = 0, rootY = 0;
            Window child = 0;
            XTranslateCoordinates(m_display, main, DefaultRootWindow(m_display), x, y, &rootX, &rootY, &child);
            for (int step = 1; step <= 6; ++step) {
                XTestFakeMotionEvent(m_display, -1, 70 + (rootX - 70) * step / 6, 60 + (rootY - 60) * step / 6,
                                     CurrentTime);
                XFlush(m_display);
                PumpGtk(80);
            }
            ASSERT_TRUE(PumpGtkUntil([&] { return source.Accepted(); }, kAnswerSeconds)) << "the page did not take the drag";
            XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
            XFlush(m_display);
            ASSERT_TRUE(PumpGtkUntil([&] { return source.ended; }, kAnswerSeconds));
        }
        // The drag source's window is gone from the display once the X server has the request.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        gdk_display_sync(gdk_display_get_default());
    }

    // Starts the program with a home of its own (its desktop is where the output folder and its
    // chooser start) and the debug channel in m_stderr, and opens a feature page by the start
    // button of its home card (in the column `cardButtonX`); the page is there once the point
    // (`pageX`, `pageY`) shows the accent colour.
    void OpenPage(std::optional<Window>& main, int cardButtonX, int pageX, int pageY,
                  const std::vector<std::string>& extraEnv = {}) {
        fs::create_directories(m_root / "home" / "Desktop");
        std::vector<std::string> env{"PELLORA_DEBUG=1", "HOME=" + (m_root / "home").string()};
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        Start(env, m_stderr);
        const int cardY = WaitForHomePage(main, cardButtonX);
        ASSERT_TRUE(main.has_value()) << "no main window";
        ASSERT_GE(cardY, 0) << "home page not painted";
        ClickAt(m_display, *main, cardButtonX, cardY + 12);
        ASSERT_TRUE(WaitFor(
            [&] {
                Shot shot(m_display, *main);
                return shot.Valid() && IsAccent(shot.At(pageX, pageY));
            },
            kAnswerSeconds))
            << "the page did not open";
        ASSERT_TRUE(WaitPainted(*main)) << "the page did not settle";
    }

    // The main window manager's close request, answered with the confirmation's OK; the exit code.
    std::optional<int> CloseAndConfirm(Window main) {
        SendDelete(m_display, main);
        // The confirmation box.
        const std::optional<Window> box = WaitBox(main, 0, 0, kAnswerSeconds);
        if (!box) return std::nullopt;
        XWindowAttributes boxAttrs{};
        XGetWindowAttributes(m_display, *box, &boxAttrs);
        ShotWhenPainted(*box, m_prefix + "_close_confirm.png");
        return ConfirmAndWaitExit(*box);
    }
    // Clicks the OK of the open close question `box`; the exit code.
    std::optional<int> ConfirmAndWaitExit(Window box) {
        XWindowAttributes boxAttrs{};
        XGetWindowAttributes(m_display, box, &boxAttrs);
        ClickAt(m_display, box, boxAttrs.width - kWindowShadow - 30 - 38, boxAttrs.height - kWindowShadow - 20 - 15);
        return WaitExit(60);
    }

    // Waits for the end of the run and its failed-files report (588 x 462 with its shadow),
    // photographed as `shotName`; the report's window, or none.
    std::optional<Window> WaitReport(Window main, const std::string& shotName) {
        if (!WaitLog("run ended:", 240)) return std::nullopt;
        const std::optional<Window> report = WaitBox(main, 588, 462);
        if (report) ShotWhenPainted(*report, shotName);
        return report;
    }
    // The outcome of the source "in/<name>" as the page tallied it in `log`: "result code reason",
    // or "none".
    std::string FinishedOutcome(const std::string& log, const std::string& name) const {
        const std::regex line("file finished: result (\\d), code (-?\\d+), reason \"([^\"]*)\": " +
                              std::regex_replace((m_root / "in" / name).string(), std::regex(R"([.^$|()\[\]{}*+?\\])"),
                                                 R"(\$&)"));
        std::smatch m;
        return std::regex_search(log, m, line) ? m[1].str() + " " + m[2].str() + " " + m[3].str() : std::string("none");
    }

    // Types `path` into the GTK chooser's location entry and presses its default button
    // ("Open" or "Select", bottom right).
    void ChooseInChooser(Window chooser, const std::string& path) {
        XWindowAttributes a{};
        XGetWindowAttributes(m_display, chooser, &a);
        ASSERT_TRUE(WaitPainted(chooser)) << "the chooser did not settle";
        const Shot before(m_display, chooser, 0, 0, a.width, a.height);
        PressKey(m_display, XK_l, false, true);
        // The location entry shows, or takes the focus.
        ASSERT_TRUE(WaitChanged(chooser, before, 0, 0, a.width, a.height)) << "Ctrl+L did nothing in the chooser";
        ASSERT_TRUE(WaitPainted(chooser)) << "the chooser did not settle after Ctrl+L";
        TypeAscii(m_display, path);
        // The path typed, and what the entry completes, shown.
        ASSERT_TRUE(WaitPainted(chooser, 15, 500)) << "the chooser did not settle after the path was typed";
        ClickAt(m_display, chooser, a.width - 50, a.height - 24);
    }

    std::string m_prefix;
    fs::path m_root;
    fs::path m_stderr;
};

}  // namespace program_testing
