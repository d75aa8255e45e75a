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

// Whether `w` gets a press within `seconds` (a deadline for a broken session only).
bool PressArrives(Display* d, Window w, int seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    XEvent e{};
    while (std::chrono::steady_clock::now() < until) {
        if (XCheckTypedWindowEvent(d, w, ButtonPress, &e)) return true;
        DesktopSession::Pause(20);
    }
    return false;
}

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
    XEvent e{};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!XCheckTypedWindowEvent(view, w, Expose, &e) && std::chrono::steady_clock::now() < until) {
        DesktopSession::Pause(20);
    }
    ASSERT_EQ(e.type, Expose) << "the window was not shown";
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
    EXPECT_TRUE(PressArrives(view, w, 10)) << "the click went to no window";
    XDestroyWindow(view, w);
    XSync(view, False);
}

}  // namespace
