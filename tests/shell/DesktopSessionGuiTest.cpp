// The desktop session's own clicks on GNOME's Wayland session. XWayland handles the pointer's
// leaving as soon as it reads it, and a press only later from its queue: a press read together
// with the leaving that followed it goes to no window. On a busy machine the compositor passes
// on a click and the move away from it in one go, so a click must be taken before the hand
// moves on.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "DesktopSession.h"
#include "ProcessTable.h"
#include "ProgramUnderTest.h"

namespace {

using testing_support::Desktop;
using testing_support::DesktopSession;

// The XWayland process serving `display` (":N").
std::optional<pid_t> XWaylandOf(const std::string& display) {
    for (const pid_t pid : testing_support::ListedProcesses()) {
        const std::optional<testing_support::ProcessStat> stat = testing_support::ReadProcessStat(pid);
        if (!stat || stat->name != "Xwayland") continue;
        const std::optional<std::string> cmdline = testing_support::ReadProcessFile(pid, "cmdline");
        if (cmdline && cmdline->find(std::string(1, '\0') + display + '\0') != std::string::npos) return pid;
    }
    return std::nullopt;
}

// Holds a process stopped from now until `ms` have passed (or this object goes).
class StoppedFor {
public:
    StoppedFor(pid_t pid, int ms) : m_pid(pid) {
        kill(m_pid, SIGSTOP);
        m_waker = std::thread([this, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            kill(m_pid, SIGCONT);
        });
    }
    ~StoppedFor() {
        m_waker.join();
        kill(m_pid, SIGCONT);
    }
    StoppedFor(const StoppedFor&) = delete;
    StoppedFor& operator=(const StoppedFor&) = delete;

private:
    pid_t m_pid;
    std::thread m_waker;
};

TEST(DesktopSessionGuiTest, AClickTheHandMovesAwayFromAtOnceReachesTheWindowThoughXWaylandReadsBothTogether) {
    DesktopSession session(Desktop::GnomeWayland);
    const std::string why = session.Start();
    ASSERT_TRUE(why.empty()) << why;
    Display* view = session.View();
    const std::optional<pid_t> xwayland = XWaylandOf(DisplayString(view));
    ASSERT_TRUE(xwayland.has_value()) << "no XWayland for " << DisplayString(view);

    const Window w = XCreateSimpleWindow(view, DefaultRootWindow(view), 100, 100, 400, 300, 0, 0, 0xffffff);
    XSelectInput(view, w, ExposureMask | ButtonPressMask);
    XMapWindow(view, w);
    XFlush(view);
    // Whether `w` has had an event of `type` (the deadlines are for a broken session only).
    const auto had = [&](int type) {
        XEvent e{};
        return XCheckTypedWindowEvent(view, w, type, &e) != False;
    };
    ASSERT_TRUE(program_testing::WaitFor([&] { return had(Expose); }, 30)) << "the window was not shown";
    // The compositor shows it once XWayland has drawn it.
    DesktopSession::Pause(500);
    const std::optional<std::pair<int, int>> at = session.RootPlace(w);
    ASSERT_TRUE(at.has_value());
    const int corner = DisplayWidth(view, DefaultScreen(view)) - 2;
    const int bottom = DisplayHeight(view, DefaultScreen(view)) - 2;

    // The hand rests away from the window, then clicks on it and leaves at once, while XWayland
    // stands still: it reads the click and the leaving in one go, as on a busy machine.
    session.MoveTo(corner, bottom);
    DesktopSession::Pause(300);
    {
        const StoppedFor stalled(*xwayland, 1000);
        session.Click(at->first + 200, at->second + 150);
        session.MoveTo(corner, bottom);
    }
    EXPECT_TRUE(program_testing::WaitFor([&] { return had(ButtonPress); }, 10)) << "the click went to no window";
    XDestroyWindow(view, w);
    XSync(view, False);
}

}  // namespace
