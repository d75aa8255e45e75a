#pragma once
// A desktop of its own for a test, as users run them: an X server (Xvfb) with no window manager,
// with openbox (LXDE's and LXQt's, reparenting), with mutter on X11 (GNOME's, reparenting), or
// GNOME's Wayland session (mutter nested in the X server, with its own XWayland). The program
// under test gets the session's variables; the test drives the real pointer and keys through
// the input display and finds the program's windows on the view display (XWayland's for the
// Wayland session, whose screen is the nested window at 0,0 of the X server). Test thread only;
// everything the session started ends with it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramUnderTest.h"
#include "TempDir.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace testing_support {

enum class Desktop { Bare, Openbox, MutterX11, GnomeWayland };

inline const char* DesktopName(Desktop d) {
    switch (d) {
    case Desktop::Bare: return "Bare";
    case Desktop::Openbox: return "Openbox";
    case Desktop::MutterX11: return "MutterX11";
    case Desktop::GnomeWayland: return "GnomeWayland";
    }
    return "?";
}

class DesktopSession {
public:
    static constexpr int kWidth = 1600;
    static constexpr int kHeight = 1200;

    explicit DesktopSession(Desktop desktop) : m_desktop(desktop) {}
    ~DesktopSession() {
        if (m_taken != nullptr) XCloseDisplay(m_taken);
        if (m_view != nullptr && m_view != m_input) XCloseDisplay(m_view);
        if (m_input != nullptr) XCloseDisplay(m_input);
        // The window manager first: it would take the X server's going for a crash.
        for (auto it = m_groups.rbegin(); it != m_groups.rend(); ++it) {
            kill(-*it, SIGTERM);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (waitpid(*it, nullptr, WNOHANG) == 0 && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            kill(-*it, SIGKILL);
            waitpid(*it, nullptr, 0);
        }
    }
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // Another screen than kWidth x kHeight (a laptop's); before Start.
    void SetScreenSize(int width, int height) {
        m_width = width;
        m_height = height;
    }
    int ScreenWidth() const { return m_width; }
    int ScreenHeight() const { return m_height; }

    // Empty when the session runs; else why not (a program missing, one that did not come up).
    std::string Start() {
        if (std::string why = StartXServer(); !why.empty()) return why;
        switch (m_desktop) {
        case Desktop::Bare: break;
        case Desktop::Openbox:
            if (!Spawn({"openbox", "--sm-disable"}, {}, "openbox.log")) return "openbox cannot be started";
            if (!WaitWindowManager()) return "openbox did not take the screen: " + ReadLog("openbox.log");
            break;
        case Desktop::MutterX11:
            if (!Spawn({"dbus-run-session", "--", "mutter", "--x11", "--replace"}, {}, "mutter.log")) {
                return "mutter cannot be started";
            }
            if (!WaitWindowManager()) return "mutter did not take the screen: " + ReadLog("mutter.log");
            break;
        case Desktop::GnomeWayland:
            if (std::string why = StartNestedWayland(); !why.empty()) return why;
            break;
        }
        if (m_view == nullptr) m_view = m_input;
        return "";
    }

    // "NAME=value" entries for the program: the session's display (and Wayland socket).
    std::vector<std::string> ProgramEnv() const { return m_programEnv; }
    // Where the pointer and keys go (XTest) and where screenshots of the screen come from.
    Display* Input() const { return m_input; }
    // Where the program's windows are found and their places read.
    Display* View() const { return m_view; }
    Desktop Kind() const { return m_desktop; }

    // The screen point of `window`'s top-left corner (its client area; frames around it left
    // out), on the view display.
    std::optional<std::pair<int, int>> RootPlace(Window window) const {
        int x = 0, y = 0;
        Window child = 0;
        XWindowAttributes a{};
        if (XGetWindowAttributes(m_view, window, &a) == 0) return std::nullopt;
        if (!XTranslateCoordinates(m_view, window, DefaultRootWindow(m_view), 0, 0, &x, &y, &child)) {
            return std::nullopt;
        }
        return std::make_pair(x, y);
    }

    // Viewable windows of process `pid` anywhere in the tree (a window manager's frames hold
    // them), passing `test` (window, attributes).
    std::vector<Window> WindowsOf(pid_t pid, const std::function<bool(Window, const XWindowAttributes&)>& test) const {
        std::vector<Window> found;
        Collect(DefaultRootWindow(m_view), pid, test, 0, &found);
        return found;
    }

    // Real pointer input, in screen points of the view display (the same points on the input
    // display: the nested screen lies at its 0,0).
    void MoveTo(int x, int y) const {
        XTestFakeMotionEvent(m_input, -1, x, y, CurrentTime);
        XFlush(m_input);
    }
    void Button(bool down) const {
        XTestFakeButtonEvent(m_input, 1, down ? True : False, CurrentTime);
        XFlush(m_input);
    }
    // Returns once the view display has taken the click: XWayland handles the pointer's leaving
    // as soon as it reads it and a press only later, so a press read in one go with the move
    // away that follows it would go to no window.
    void Click(int x, int y) const {
        DrainTaken();
        MoveTo(x, y);
        Pause(120);
        Button(true);
        Pause(30);
        Button(false);
        WaitClickTaken();
    }
    // A press at (x, y), a hand's motion by (dx, dy) in steps, and the release.
    void Drag(int x, int y, int dx, int dy) const {
        PressAndMove(x, y, dx, dy);
        Pause(150);
        Button(false);
    }
    // A drag that holds the button until `arrived` (the window manager's answer) or `seconds`
    // pass. On a busy machine the program may start the window system's move only after the
    // hand's last motion: the pointer then goes on nudging at the end point, so the move, once
    // it begins, still takes the window there. True when `arrived` came before the release.
    bool DragUntil(int x, int y, int dx, int dy, const std::function<bool()>& arrived, int seconds = 20) const {
        PressAndMove(x, y, dx, dy);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        bool there = arrived();
        for (int nudge = 0; !there && std::chrono::steady_clock::now() < until; ++nudge) {
            MoveTo(x + dx + (nudge % 2), y + dy);
            MoveTo(x + dx, y + dy);
            Pause(50);
            there = arrived();
        }
        Button(false);
        return there;
    }
    void Key(KeySym keysym) const {
        const KeyCode code = XKeysymToKeycode(m_input, keysym);
        XTestFakeKeyEvent(m_input, code, True, CurrentTime);
        XTestFakeKeyEvent(m_input, code, False, CurrentTime);
        XFlush(m_input);
    }
    static void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

private:
    // Forgets the raw input heard so far: a click waits for its own.
    void DrainTaken() const {
        if (m_taken == nullptr) return;
        while (XPending(m_taken) > 0) {
            XEvent e{};
            XNextEvent(m_taken, &e);
        }
    }
    // A press and then a release read off the view display's raw input. Bounded: a click on no
    // window of the view display (or one the compositor keeps) never comes there.
    void WaitClickTaken() const {
        if (m_taken == nullptr) return;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool pressed = false;
        while (std::chrono::steady_clock::now() < until) {
            while (XPending(m_taken) > 0) {
                XEvent e{};
                XNextEvent(m_taken, &e);
                if (e.type != GenericEvent || !XGetEventData(m_taken, &e.xcookie)) continue;
                const int type = e.xcookie.evtype;
                XFreeEventData(m_taken, &e.xcookie);
                if (type == XI_RawButtonPress) pressed = true;
                if (type == XI_RawButtonRelease && pressed) return;
            }
            pollfd fd{ConnectionNumber(m_taken), POLLIN, 0};
            poll(&fd, 1, 50);
        }
    }
    // A connection of its own to the view display that hears every raw press and release.
    void WatchTaken(const std::string& display) {
        m_taken = XOpenDisplay(display.c_str());
        if (m_taken == nullptr) return;
        int major = 2, minor = 0;
        if (XIQueryVersion(m_taken, &major, &minor) != Success) {
            XCloseDisplay(m_taken);
            m_taken = nullptr;
            return;
        }
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawButtonPress);
        XISetMask(bits, XI_RawButtonRelease);
        XIEventMask mask{XIAllDevices, sizeof bits, bits};
        XISelectEvents(m_taken, DefaultRootWindow(m_taken), &mask, 1);
        XSync(m_taken, False);
    }

    // The press at (x, y) and the hand's motion by (dx, dy) in steps, the button left down.
    void PressAndMove(int x, int y, int dx, int dy) const {
        MoveTo(x, y);
        Pause(150);
        Button(true);
        Pause(80);
        constexpr int kSteps = 12;
        for (int step = 1; step <= kSteps; ++step) {
            MoveTo(x + dx * step / kSteps, y + dy * step / kSteps);
            Pause(40);
        }
    }

    void Collect(Window parent, pid_t pid, const std::function<bool(Window, const XWindowAttributes&)>& test, int depth,
                 std::vector<Window>* found) const {
        Window root = 0, up = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (depth > 3 || XQueryTree(m_view, parent, &root, &up, &children, &count) == 0) return;
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(m_view, children[i], &a) == 0 || a.map_state != IsViewable) continue;
            if (program_testing::WindowPid(m_view, children[i]) == pid) {
                if (test(children[i], a)) found->push_back(children[i]);
                continue;
            }
            Collect(children[i], pid, test, depth + 1, found);
        }
        if (children != nullptr) XFree(children);
    }

    std::string StartXServer() {
        int fds[2];
        if (pipe(fds) != 0) return "no pipe";
        const std::string size = std::to_string(m_width) + "x" + std::to_string(m_height) + "x24";
        // The pipe's write end is inherited (not close-on-exec): Xvfb writes its number there.
        const bool started = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp", "-screen", "0",
                                    size},
                                   {}, "xvfb.log");
        close(fds[1]);
        if (!started) {
            close(fds[0]);
            return "Xvfb cannot be started";
        }
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) return "Xvfb gave no display: " + ReadLog("xvfb.log");
        m_xDisplay = ":" + number;
        m_input = XOpenDisplay(m_xDisplay.c_str());
        if (m_input == nullptr) return "cannot open " + m_xDisplay;
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        m_programEnv = {"DISPLAY=" + m_xDisplay};
        return "";
    }

    bool WaitWindowManager() {
        const Atom check = XInternAtom(m_input, "_NET_SUPPORTING_WM_CHECK", False);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            const bool there = XGetWindowProperty(m_input, DefaultRootWindow(m_input), check, 0, 1, False, XA_WINDOW,
                                                  &type, &format, &count, &after, &data) == Success &&
                               data != nullptr && count == 1;
            if (data != nullptr) XFree(data);
            if (there) return WaitManages(until);
            Pause(50);
        }
        return false;
    }

    // Its set-up goes on after it names itself: it is ready once it manages a window of ours
    // (marks it with WM_STATE, as every window manager does for the windows it takes). A map
    // request that comes during its set-up may be dropped (openbox's is): it is asked again.
    bool WaitManages(std::chrono::steady_clock::time_point until) {
        const Atom wmState = XInternAtom(m_input, "WM_STATE", False);
        const Window probe = XCreateSimpleWindow(m_input, DefaultRootWindow(m_input), 0, 0, 10, 10, 0, 0, 0);
        bool managed = false;
        for (int round = 0; !managed && std::chrono::steady_clock::now() < until; ++round) {
            if (round % 10 == 0) {
                XMapWindow(m_input, probe);
                XFlush(m_input);
            }
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            managed = XGetWindowProperty(m_input, probe, wmState, 0, 2, False, AnyPropertyType, &type, &format, &count,
                                         &after, &data) == Success &&
                      data != nullptr && count > 0;
            if (data != nullptr) XFree(data);
            if (!managed) Pause(50);
        }
        XDestroyWindow(m_input, probe);
        XSync(m_input, False);
        return managed;
    }

    std::string StartNestedWayland() {
        const std::filesystem::path runtime = m_dir.path() / "rt";
        std::filesystem::create_directories(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        const std::string socket = "wl-pellora";
        if (!Spawn({"dbus-run-session", "--", "mutter", "--nested", "--wayland", "--wayland-display=" + socket},
                   {"XDG_RUNTIME_DIR=" + runtime.string(),
                    "MUTTER_DEBUG_DUMMY_MODE_SPECS=" + std::to_string(m_width) + "x" + std::to_string(m_height)},
                   "mutter.log")) {
            return "mutter cannot be started";
        }
        // Its XWayland's name is in its log, its cookie in its runtime folder.
        const std::regex named("Using public X11 display (:[0-9]+)");
        std::string xwayland;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (xwayland.empty() && std::chrono::steady_clock::now() < until) {
            std::smatch m;
            const std::string log = ReadLog("mutter.log");
            if (std::regex_search(log, m, named)) xwayland = m[1];
            if (xwayland.empty()) Pause(50);
        }
        if (xwayland.empty()) return "mutter's XWayland did not come: " + ReadLog("mutter.log");
        std::string cookie;
        for (const auto& entry : std::filesystem::directory_iterator(runtime)) {
            if (entry.path().filename().string().rfind(".mutter-Xwaylandauth.", 0) == 0) cookie = entry.path();
        }
        if (cookie.empty()) return "no XWayland cookie in " + runtime.string();
        // The test's own display (xvfb-run's) may need its cookie again afterwards.
        const char* own = std::getenv("XAUTHORITY");
        const std::optional<std::string> ownCookie = own != nullptr ? std::optional<std::string>(own) : std::nullopt;
        setenv("XAUTHORITY", cookie.c_str(), 1);
        // XWayland starts when its first client comes.
        const auto openUntil = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((m_view = XOpenDisplay(xwayland.c_str())) == nullptr && std::chrono::steady_clock::now() < openUntil) {
            Pause(100);
        }
        if (m_view != nullptr) WatchTaken(xwayland);
        if (ownCookie) {
            setenv("XAUTHORITY", ownCookie->c_str(), 1);
        } else {
            unsetenv("XAUTHORITY");
        }
        if (m_view == nullptr) return "cannot open XWayland " + xwayland + ": " + ReadLog("mutter.log");
        if (m_taken == nullptr) return "cannot hear XWayland's input";
        // As GNOME's session hands them to its programs.
        m_programEnv = {"DISPLAY=" + xwayland, "XAUTHORITY=" + cookie, "WAYLAND_DISPLAY=" + (runtime / socket).string(),
                        "XDG_SESSION_TYPE=wayland"};
        return "";
    }

    // Starts `argv` in a process group of its own with the session's X display and `env` added,
    // its output to `log` in the session's folder.
    bool Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log) {
        std::vector<std::string> vars;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string kv = *e;
            if (kv.rfind("DISPLAY=", 0) == 0 || kv.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
                kv.rfind("XAUTHORITY=", 0) == 0) {
                continue;
            }
            vars.push_back(kv);
        }
        if (!m_xDisplay.empty()) vars.push_back("DISPLAY=" + m_xDisplay);
        for (const std::string& kv : env) vars.push_back(kv);
        std::vector<char*> envp;
        for (auto& kv : vars) envp.push_back(kv.data());
        envp.push_back(nullptr);
        std::vector<std::string> words = argv;
        std::vector<char*> args;
        for (auto& w : words) args.push_back(w.data());
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string logPath = (m_dir.path() / log).string();
        posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        pid_t pid = 0;
        const int failed = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        if (failed != 0) return false;
        m_groups.push_back(pid);
        return true;
    }

    std::string ReadLog(const std::string& log) const {
        std::ifstream in(m_dir.path() / log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Desktop m_desktop;
    int m_width = kWidth;
    int m_height = kHeight;
    TempDir m_dir;
    std::string m_xDisplay;
    Display* m_input = nullptr;
    Display* m_view = nullptr;
    Display* m_taken = nullptr;  // the view display's raw input, where it is not the input display
    std::vector<std::string> m_programEnv;
    std::vector<pid_t> m_groups;  // process groups started, in order
};

}  // namespace testing_support
