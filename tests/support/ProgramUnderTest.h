#pragma once
// Driving the real program on the test's display from outside: X screenshots of its windows
// (also as PNG), finding its top-level windows, real clicks and keys (XTest), the window
// manager's close request, and the program started with a data and runtime folder of its own.
// For the GUI tests that start the program; test thread only.

#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "IniBytes.h"
#include "ProcessTable.h"
#include "TempDir.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

extern char** environ;

namespace program_testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline constexpr int kMainWidth = 1204;
inline constexpr int kMainHeight = 688;

struct Pixel {
    int r, g, b;
};

// An X screenshot of one top-level window.
class Shot {
public:
    Shot(Display* display, Window window) {
        XWindowAttributes attrs{};
        XGetWindowAttributes(display, window, &attrs);
        m_image = XGetImage(display, window, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    }
    // The rectangle (x, y, width, height) of `window`; of the root window it is what the screen
    // shows there, other windows above included.
    Shot(Display* display, Window window, int x, int y, int width, int height)
        : m_image(XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap)) {}
    ~Shot() {
        if (m_image != nullptr) XDestroyImage(m_image);
    }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;

    bool Valid() const { return m_image != nullptr; }
    int Width() const { return m_image->width; }
    int Height() const { return m_image->height; }
    Pixel At(int x, int y) const {
        const unsigned long p = XGetPixel(m_image, x, y);
        return {static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF), static_cast<int>(p & 0xFF)};
    }
    // The same picture, pixel for pixel.
    bool SameAs(const Shot& other) const {
        if (!Valid() || !other.Valid() || Width() != other.Width() || Height() != other.Height()) return false;
        if (m_image->bits_per_pixel != other.m_image->bits_per_pixel) return false;
        const size_t rowBytes = (static_cast<size_t>(Width()) * m_image->bits_per_pixel + 7) / 8;
        for (int y = 0; y < Height(); ++y) {
            if (std::memcmp(m_image->data + y * m_image->bytes_per_line,
                            other.m_image->data + y * other.m_image->bytes_per_line, rowBytes) != 0) {
                return false;
            }
        }
        return true;
    }
    // More than one colour: something was painted.
    bool Painted() const {
        if (!Valid()) return false;
        const unsigned long first = XGetPixel(m_image, 0, 0);
        for (int y = 0; y < Height(); ++y) {
            for (int x = 0; x < Width(); ++x) {
                if (XGetPixel(m_image, x, y) != first) return true;
            }
        }
        return false;
    }
    bool SavePng(const fs::path& file) const {
        if (!Valid()) return false;
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, Width(), Height());
        unsigned char* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < Height(); ++y) {
            auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
            for (int x = 0; x < Width(); ++x) row[x] = static_cast<uint32_t>(XGetPixel(m_image, x, y)) & 0xFFFFFF;
        }
        cairo_surface_mark_dirty(surface);
        const bool ok = cairo_surface_write_to_png(surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
        cairo_surface_destroy(surface);
        return ok;
    }

private:
    XImage* m_image = nullptr;
};

inline bool IsAccent(const Pixel& p) { return std::abs(p.r - 0x17) < 24 && std::abs(p.g - 0x79) < 24 && std::abs(p.b - 0xE2) < 24; }

inline std::string WindowTitle(Display* display, Window window) {
    XTextProperty prop{};
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        std::string title(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    if (XGetWMName(display, window, &prop) != 0 && prop.value != nullptr) {
        std::string title(reinterpret_cast<char*>(prop.value), prop.nitems);
        XFree(prop.value);
        return title;
    }
    return {};
}

// Mapped top-level windows (the root's children and their children, as GTK makes them).
inline std::vector<Window> MappedTopLevels(Display* display) {
    std::vector<Window> result;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return result;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attrs{};
        if (XGetWindowAttributes(display, children[i], &attrs) != 0 && attrs.map_state == IsViewable) {
            result.push_back(children[i]);
        }
    }
    if (children != nullptr) XFree(children);
    return result;
}

// The process that made `window`, as GDK notes it on every top-level window (0: not noted).
inline pid_t WindowPid(Display* display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (format == 32 && count == 1) pid = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
        XFree(data);
    }
    return pid;
}

inline std::optional<Window> FindWindow(Display* display, const std::function<bool(Window, const XWindowAttributes&)>& test) {
    for (Window w : MappedTopLevels(display)) {
        XWindowAttributes attrs{};
        XGetWindowAttributes(display, w, &attrs);
        if (test(w, attrs)) return w;
    }
    return std::nullopt;
}

inline bool WaitFor(const std::function<bool()>& done, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// Waits until `window` shows something and its picture stays the same for `quietMs`: its
// program has painted what it had to paint.
inline bool WaitPictureSettles(Display* display, Window window, int seconds = 15, int quietMs = 250) {
    std::unique_ptr<Shot> last;
    auto since = Clock::now();
    return WaitFor(
        [&] {
            auto shot = std::make_unique<Shot>(display, window);
            if (!shot->Painted()) return false;
            if (!last || !shot->SameAs(*last)) {
                last = std::move(shot);
                since = Clock::now();
                return false;
            }
            return Clock::now() - since >= std::chrono::milliseconds(quietMs);
        },
        seconds);
}

inline void ClickAt(Display* display, Window window, int x, int y) {
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
    XFlush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
}

// Presses and releases the key of `keysym`, with Shift or Control held when asked; `pauseMs`
// after it.
inline void PressKey(Display* display, KeySym keysym, bool shift = false, bool control = false, int pauseMs = 15) {
    const KeyCode shiftCode = XKeysymToKeycode(display, XK_Shift_L);
    const KeyCode controlCode = XKeysymToKeycode(display, XK_Control_L);
    if (control) XTestFakeKeyEvent(display, controlCode, True, CurrentTime);
    if (shift) XTestFakeKeyEvent(display, shiftCode, True, CurrentTime);
    const KeyCode code = XKeysymToKeycode(display, keysym);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(display, shiftCode, False, CurrentTime);
    if (control) XTestFakeKeyEvent(display, controlCode, False, CurrentTime);
    XFlush(display);
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
}

// Types plain ASCII text (letters, digits, "/", ".", "-", "_", blanks) in one burst, so that a
// receiver's completion does not step in between the keys.
inline void TypeAscii(Display* display, const std::string& text) {
    for (const char c : text) {
        if (c == '/') PressKey(display, XK_slash, false, false, 0);
        else if (c == '.') PressKey(display, XK_period, false, false, 0);
        else if (c == '-') PressKey(display, XK_minus, false, false, 0);
        else if (c == '_') PressKey(display, XK_underscore, true, false, 0);
        else if (c == ' ') PressKey(display, XK_space, false, false, 0);
        else if (c >= 'A' && c <= 'Z') PressKey(display, XK_a + (c - 'A'), true, false, 0);
        else PressKey(display, static_cast<KeySym>(static_cast<unsigned char>(c)), false, false, 0);
    }
}

// The window manager's close request.
inline void SendDelete(Display* display, Window window) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &ev);
    XFlush(display);
}

// Processes whose command name begins with `command` and that were started with `runtimeDir` as
// their runtime folder (ours, whoever their parent is now).
inline std::vector<pid_t> ProcessesOfRun(const std::string& command, const fs::path& runtimeDir) {
    std::vector<pid_t> found;
    const std::string marker = "XDG_RUNTIME_DIR=" + runtimeDir.string();
    for (const pid_t pid : testing_support::ListedProcesses()) {
        const std::string commandName = testing_support::ReadProcessFile(pid, "comm").value_or("");
        if (commandName.rfind(command, 0) != 0) continue;
        std::istringstream environ(testing_support::ReadProcessFile(pid, "environ").value_or(""));
        std::string var;
        while (std::getline(environ, var, '\0')) {
            if (var == marker) found.push_back(pid);
        }
    }
    return found;
}

// The splash programs of the run.
inline std::vector<pid_t> SplashProcesses(const fs::path& runtimeDir) {
    return ProcessesOfRun("DeDavarUzirizo", runtimeDir);
}

inline bool ProcessAlive(pid_t pid) {
    const auto stat = testing_support::ReadProcessStat(pid);
    return stat && stat->state != 'Z';
}

// The whole file, e.g. the program's captured standard error; empty when it cannot be read.
inline std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program with a temporary data folder (its "config.ini" holding an empty "PUBLIC" section)
// and runtime folder; killed at the end when it is still running.
class ProgramFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr) GTEST_SKIP() << "no display";
        // The program's windows come and go while we look at them.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        fs::create_directories(m_data.path() / "ZoVIRAzovezidEr");
        m_data.WriteFile("ZoVIRAzovezidEr/config.ini", testing_support::Utf16LeFile(L"[PUBLIC]\r\n"));
        fs::create_directories(m_runtime.path() / "rt");
        fs::permissions(m_runtime.path() / "rt", fs::perms::owner_all, fs::perm_options::replace);
    }
    void TearDown() override {
        if (m_pid > 0 && ProcessAlive(m_pid)) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        // The X server drops a killed client's windows only when it gets to its closed
        // connection; until then the next test would find them.
        if (m_display != nullptr && m_started > 0) {
            EXPECT_TRUE(WaitFor([&] { return !ProgramWindow([](Window, const XWindowAttributes&) { return true; }); },
                                10))
                << "the program's windows stayed on the display after it ended";
        }
        if (m_display != nullptr) XCloseDisplay(m_display);
    }

    // `extraEnv`: "NAME=value" entries added to the test's environment; `stderrFile`: where the
    // program's standard error goes (empty: the test's own).
    void Start(const std::vector<std::string>& extraEnv = {}, const fs::path& stderrFile = {}) {
        m_pid = Spawn({}, extraEnv, stderrFile);
        m_started = m_pid;
        ASSERT_GT(m_pid, 0);
    }

    // Another start of the program with `args`, in the same folders; its process id (0 when it
    // could not be started).
    pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                const fs::path& stderrFile = {}) {
        std::vector<std::string> env;
        // A variable of `extraEnv` replaces the test's own (the first of two would win).
        const auto overridden = [&extraEnv](const std::string& kv) {
            for (const std::string& extra : extraEnv) {
                const size_t eq = extra.find('=');
                if (eq != std::string::npos && kv.compare(0, eq + 1, extra, 0, eq + 1) == 0) return true;
            }
            return false;
        };
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string kv = *e;
            if (kv.rfind("XDG_DATA_HOME=", 0) == 0 || kv.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
                kv.rfind("PELLORA_HEADLESS=", 0) == 0 || overridden(kv)) {
                continue;
            }
            env.push_back(kv);
        }
        env.push_back("XDG_DATA_HOME=" + m_data.path().string());
        env.push_back("XDG_RUNTIME_DIR=" + (m_runtime.path() / "rt").string());
        for (const std::string& kv : extraEnv) env.push_back(kv);
        std::vector<char*> envp;
        for (auto& kv : env) envp.push_back(kv.data());
        envp.push_back(nullptr);
        // A prefix (a wrapper that execs the program, so the process id stays) goes first.
        std::vector<std::string> words = m_startPrefix;
        words.push_back(m_program);
        words.insert(words.end(), args.begin(), args.end());
        std::string program = words.front();
        words.erase(words.begin());
        std::vector<char*> argv = {program.data()};
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!stderrFile.empty()) {
            posix_spawn_file_actions_addopen(&actions, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return spawned == 0 ? pid : 0;
    }

    // A mapped top-level window of the started program that passes `test`: not one of another
    // process (the splash's, or one of a program of an earlier test) that is still going.
    std::optional<Window> ProgramWindow(const std::function<bool(Window, const XWindowAttributes&)>& test) {
        return FindWindow(m_display, [&](Window w, const XWindowAttributes& a) {
            return WindowPid(m_display, w) == m_started && test(w, a);
        });
    }
    std::optional<Window> MainWindow() {
        return ProgramWindow([&](Window w, const XWindowAttributes& a) {
            return a.width == kMainWidth && a.height == kMainHeight && WindowTitle(m_display, w) == "PelloraRODiver";
        });
    }

    bool WaitPainted(Window window, int seconds = 15, int quietMs = 250) {
        return WaitPictureSettles(m_display, window, seconds, quietMs);
    }
    // Waits until the rectangle (x, y, width, height) of `window` shows another picture than
    // `before`, taken of the same rectangle.
    bool WaitChanged(Window window, const Shot& before, int x, int y, int width, int height, int seconds = 15) {
        return WaitFor([&] { return !Shot(m_display, window, x, y, width, height).SameAs(before); }, seconds);
    }
    // Waits for a window of the program other than `main` (and the mask a modal box lays over
    // it, which is as large) of `width` x `height`, or of any size below the main window's when
    // `width` is 0.
    std::optional<Window> WaitBox(Window main, int width = 0, int height = 0, int seconds = 15) {
        std::optional<Window> found;
        WaitFor(
            [&] {
                found = ProgramWindow([&](Window w, const XWindowAttributes& a) {
                    if (w == main || a.c_class != InputOutput) return false;
                    return width == 0 ? a.width > 20 && a.width < 900 : a.width == width && a.height == height;
                });
                return found.has_value();
            },
            seconds);
        return found;
    }
    // Waits for the main window and its painted home page: the PDF card's start button (in the
    // column `cardButtonX`) shows the accent colour. The button's top row, or -1.
    int WaitForHomePage(std::optional<Window>& main, int cardButtonX) {
        if (!WaitFor([&] { return (main = MainWindow()).has_value(); }, 30)) return -1;
        int foundY = -1;
        WaitFor(
            [&] {
                Shot shot(m_display, *main);
                if (!shot.Valid()) return false;
                for (int y = kMainHeight / 2; y < kMainHeight - 60 && foundY < 0; ++y) {
                    if (IsAccent(shot.At(cardButtonX, y))) foundY = y;
                }
                return foundY >= 0;
            },
            15);
        // Splash gone, window settled.
        WaitFor([&] { return SplashProcesses(m_runtime.path() / "rt").empty(); }, 10);
        return foundY;
    }

    // Waits for the process to end; its exit code, or nullopt on time-out.
    std::optional<int> WaitExit(int seconds) { return WaitExit(m_pid, seconds); }
    // The same for another process of the test; `pid` becomes 0 once it has ended.
    static std::optional<int> WaitExit(pid_t& pid, int seconds) {
        int status = 0;
        const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds);
        if (!ended) return std::nullopt;
        pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    Display* m_display = nullptr;
    testing_support::TempDir m_data;
    testing_support::TempDir m_runtime;
    pid_t m_pid = 0;
    pid_t m_started = 0;  // m_pid as started: WaitExit clears m_pid
    std::string m_program = PELLORA_PROGRAM;  // what Spawn starts
    std::vector<std::string> m_startPrefix;  // Spawn runs `m_startPrefix... PROGRAM args...`
};

}  // namespace program_testing
