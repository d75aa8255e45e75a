#pragma once
// A user at the real program's feature pages: GTK pumping for the test's own drag source, real
// drags of files onto a page, picks in a combo's drop-down, typing into the GTK file chooser,
// waiting for dialogs to come and go, screenshots, and the confirmed close. Built on
// ProgramFixture; for the whole-program GUI tests of the feature pages (which link GTK and see
// tests/uikit). Test thread only.

#include <gtk/gtk.h>

#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "GtkUriSource.h"
#include "ProgramUnderTest.h"
#include "TestOutput.h"

namespace program_testing {

// The window's shadow at 96 DPI: window points of the layouts are offset by it.
inline constexpr int kWindowShadow = 7;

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
        // The program's windows come and go while we look at them.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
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
        if (shot.Valid()) EXPECT_TRUE(shot.SavePng(testing_support::TestOutputPath(name)));
    }
    // A top-level window of the program other than the main window (a dialog or a drop-down).
    std::optional<Window> OtherWindow(Window main, const std::set<Window>& known = {}) {
        return FindWindow(m_display, [&](Window w, const XWindowAttributes& a) {
            return w != main && known.count(w) == 0 && a.c_class == InputOutput && a.width > 20 && a.height > 20;
        });
    }
    // Mapped top-level windows that show something (drag-and-drop helpers are input-only).
    std::set<Window> Windows() {
        std::set<Window> shown;
        for (Window w : MappedTopLevels(m_display)) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(m_display, w, &a) != 0 && a.c_class == InputOutput && a.width > 20 && a.height > 20) {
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
    // written to "<prefix>_stuck.png" (or `failName`.png) for a look.
    bool WaitWindowsBack(const std::set<Window>& before, int seconds, const std::string& failName = "") {
        if (WaitFor([&] { return Windows() == before; }, seconds)) return true;
        for (Window w : Windows()) {
            if (before.count(w) == 0) {
                Screenshot(w, (failName.empty() ? m_prefix + "_stuck" : failName) + ".png");
                break;
            }
        }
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
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (!shotName.empty()) Screenshot(*dropDown, shotName);
        XWindowAttributes a{};
        XGetWindowAttributes(m_display, *dropDown, &a);
        ClickAt(m_display, *dropDown, a.width / 2, a.height * (2 * item + 1) / (2 * count));
        return dropDown;
    }

    // Drags `files` for real from a GTK window of the test onto the main window's point (x, y).
    void DragOntoPage(Window main, const std::vector<fs::path>& files, int x, int y) {
        std::vector<std::string> uris;
        for (const fs::path& file : files) uris.push_back(uikit_testing::FileUri(file.string()));
        {
            uikit_testing::UriSource source(uris);
            ASSERT_TRUE(PumpGtkUntil([&] { return source.IsLaidOut(); }, 10));
            XTestFakeMotionEvent(m_display, -1, 60, 60, CurrentTime);
            XFlush(m_display);
            ASSERT_TRUE(PumpGtkUntil([&] { return source.pointerInside; }, 10));
            XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
            XFlush(m_display);
            for (int step = 1; step <= 4 && !source.began; ++step) {
                XTestFakeMotionEvent(m_display, -1, 60 + step * 10, 60, CurrentTime);
                XFlush(m_display);
                PumpGtkUntil([&] { return source.began; }, 1);
            }
            ASSERT_TRUE(PumpGtkUntil([&] { return source.began; }, 10)) << "the drag did not begin";
            int rootX = 0, rootY = 0;
            Window child = 0;
            XTranslateCoordinates(m_display, main, DefaultRootWindow(m_display), x, y, &rootX, &rootY, &child);
            for (int step = 1; step <= 6; ++step) {
                XTestFakeMotionEvent(m_display, -1, 70 + (rootX - 70) * step / 6, 60 + (rootY - 60) * step / 6,
                                     CurrentTime);
                XFlush(m_display);
                PumpGtk(80);
            }
            ASSERT_TRUE(PumpGtkUntil([&] { return source.Accepted(); }, 10)) << "the page did not take the drag";
            XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
            XFlush(m_display);
            ASSERT_TRUE(PumpGtkUntil([&] { return source.ended; }, 10));
        }
        PumpGtk(300);
        gdk_display_flush(gdk_display_get_default());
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
            10))
            << "the page did not open";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

    // The main window manager's close request, answered with the confirmation's OK; the exit code.
    std::optional<int> CloseAndConfirm(Window main) {
        SendDelete(m_display, main);
        std::optional<Window> box;
        // The confirmation box (the mask a modal box lays over the main window is as large as it).
        const bool shown = WaitFor(
            [&] {
                box = FindWindow(m_display, [&](Window w, const XWindowAttributes& a) {
                    return w != main && a.c_class == InputOutput && a.width > 20 && a.width < 900;
                });
                return box.has_value();
            },
            10);
        if (!shown) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        XWindowAttributes boxAttrs{};
        XGetWindowAttributes(m_display, *box, &boxAttrs);
        Screenshot(*box, m_prefix + "_close_confirm.png");
        ClickAt(m_display, *box, boxAttrs.width - kWindowShadow - 30 - 38, boxAttrs.height - kWindowShadow - 20 - 15);
        return WaitExit(60);
    }

    // Waits for the end of the run and its failed-files report (588 x 462 with its shadow),
    // photographed as `shotName`; the report's window, or none.
    std::optional<Window> WaitReport(Window main, const std::string& shotName) {
        std::optional<Window> report;
        if (!WaitFor([&] { return Log().find("run ended:") != std::string::npos; }, 240)) return report;
        WaitFor(
            [&] {
                report = FindWindow(m_display, [&](Window w, const XWindowAttributes& a) {
                    return w != main && a.c_class == InputOutput && a.width == 588 && a.height == 462;
                });
                return report.has_value();
            },
            15);
        if (!report) return report;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        Screenshot(*report, shotName);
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
        PressKey(m_display, XK_l, false, true);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        TypeAscii(m_display, path);
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        XWindowAttributes a{};
        XGetWindowAttributes(m_display, chooser, &a);
        ClickAt(m_display, chooser, a.width - 50, a.height - 24);
    }

    std::string m_prefix;
    fs::path m_root;
    fs::path m_stderr;
};

}  // namespace program_testing
