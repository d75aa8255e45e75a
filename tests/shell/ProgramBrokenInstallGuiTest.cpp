// The real program started from a broken install, a copy of its folder with one plug-in library
// missing or without the functions the program looks up: it shows its message box, and once the
// user confirms it or an end signal (SIGTERM) comes, ends with its code (0 for the advertising library, which is loaded while the
// main window is being made; 255 for the account libraries, loaded before any window), killed by
// no signal, leaving neither its splash nor the splash's socket.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "ProgramUnderTest.h"

namespace {

using namespace program_testing;

class ProgramBrokenInstallGuiTest : public ProgramFixture {
protected:
    // A copy of the build's program folder whose `library` is `replacement` (none when empty);
    // the program is started from there.
    void UseBrokenCopy(const std::string& library, const std::string& replacement) {
        const fs::path folder = m_copy.path() / "program";
        fs::remove_all(folder);
        fs::copy(fs::path(PELLORA_PROGRAM).parent_path(), folder, fs::copy_options::recursive);
        fs::remove(folder / library);
        if (!replacement.empty()) fs::copy_file(replacement, folder / library);
        m_program = (folder / fs::path(PELLORA_PROGRAM).filename()).string();
    }
    // 确定: the pointer over the box gives it the keyboard (no window manager), Enter its OK.
    void PressOk(Window box) {
        XWindowAttributes attrs{};
        XGetWindowAttributes(m_display, box, &attrs);
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, box, DefaultRootWindow(m_display), attrs.width / 2, attrs.height / 2, &rootX,
                              &rootY, &child);
        XTestFakeMotionEvent(m_display, -1, rootX, rootY, CurrentTime);
        XFlush(m_display);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        PressKey(m_display, XK_Return);
        XFlush(m_display);
    }
    testing_support::TempDir m_copy;
};

TEST_F(ProgramBrokenInstallGuiTest, AMissingLibraryOrFunctionShowsItsBoxAndEndsWithItsCode) {
    const struct {
        const char* library;
        std::string replacement;
        const char* title;
        const char* line;  // on standard error
        int code;
    } kCases[] = {
        {"adv.so", "", "提示", "提示: error:can't load adv,please reinstall", 0},
        {"adv.so", PELLORA_EMPTY_PLUGIN, "提示", "提示: error:can't get adv function,,please reinstall", 0},
        {"vip.so", "", "Tip", "Tip: can't load vip", 255},
        {"tovu.so", "", "Tip", "Tip: can't load tovu", 255},
    };
    for (const auto& c : kCases) {
        for (const bool bySignal : {false, true}) {
            SCOPED_TRACE(std::string(c.library) + (c.replacement.empty() ? " missing" : " without its functions") +
                         (bySignal ? ", ended by SIGTERM" : ", confirmed"));
            UseBrokenCopy(c.library, c.replacement);
            // Each start in an empty runtime folder: what one case left is not taken for the next's.
            for (const auto& entry : fs::directory_iterator(m_runtime.path() / "rt")) fs::remove_all(entry.path());
            const fs::path log = m_copy.path() / "stderr.txt";
            Start({}, log);
            std::optional<Window> box;
            ASSERT_TRUE(WaitFor(
                [&] {
                    box = ProgramWindow(
                        [&](Window w, const XWindowAttributes&) { return WindowTitle(m_display, w) == c.title; });
                    return box.has_value();
                },
                30))
                << "no message box: " << ReadAll(log);
            ASSERT_TRUE(WaitPainted(*box)) << "the box did not settle";
            if (bySignal) {
                kill(m_pid, SIGTERM);
            } else {
                PressOk(*box);
            }
            const std::optional<int> code = WaitExit(30);
            ASSERT_TRUE(code.has_value()) << "the program did not end after the box";
            EXPECT_EQ(*code, c.code) << ReadAll(log);
            EXPECT_NE(ReadAll(log).find(c.line), std::string::npos) << ReadAll(log);
            EXPECT_TRUE(WaitFor([&] { return SplashProcesses(m_runtime.path() / "rt").empty(); }, 10))
                << "the splash outlived the program";
            // What an orderly end removes: the splash's socket.
            for (const auto& entry : fs::directory_iterator(m_runtime.path() / "rt")) {
                EXPECT_FALSE(entry.is_socket()) << entry.path();
            }
            // The X server drops the ended program's windows before the next start looks for its box.
            EXPECT_TRUE(
                WaitFor([&] { return !ProgramWindow([](Window, const XWindowAttributes&) { return true; }); }, 10));
        }
    }
}

}  // namespace
