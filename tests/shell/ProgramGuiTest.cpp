// The real program on the test's display: it starts to its main window, a home card's button and
// a module tab switch pages under real clicks, and a close through the window manager's delete
// request and the confirmation's OK ends it with 0, leaving no splash and no socket behind.

#include <gtest/gtest.h>

#include <cairo.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "IniBytes.h"
#include "ListFileLine.h"
#include "TempDir.h"
#include "TestOutput.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMainWidth = 1204;
constexpr int kMainHeight = 688;
constexpr int kShadow = 7;
// Client points of the layout at 96 DPI: the PDF card's start button, the module tabs' row.
constexpr int kPdfCardButtonX = kShadow + 40 + 2 * 226 + 103;
constexpr int kTabRowTop = kShadow + 41;
constexpr int kFirstTabLeft = kShadow + 16 + 96 + 33;
constexpr int kTabWidth = 112;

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
    bool SavePng(const fs::path& file) const {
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

bool IsAccent(const Pixel& p) { return std::abs(p.r - 0x17) < 24 && std::abs(p.g - 0x79) < 24 && std::abs(p.b - 0xE2) < 24; }

std::string WindowTitle(Display* display, Window window) {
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
std::vector<Window> MappedTopLevels(Display* display) {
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

std::optional<Window> FindWindow(Display* display, const std::function<bool(Window, const XWindowAttributes&)>& test) {
    for (Window w : MappedTopLevels(display)) {
        XWindowAttributes attrs{};
        XGetWindowAttributes(display, w, &attrs);
        if (test(w, attrs)) return w;
    }
    return std::nullopt;
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

void ClickAt(Display* display, Window window, int x, int y) {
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

// The window manager's close request.
void SendDelete(Display* display, Window window) {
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

// Splash processes started with `runtimeDir` as their runtime folder (ours, whoever their
// parent is now).
std::vector<pid_t> SplashProcesses(const fs::path& runtimeDir) {
    std::vector<pid_t> found;
    const std::string marker = "XDG_RUNTIME_DIR=" + runtimeDir.string();
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream comm(entry.path() / "comm");
        std::string command;
        std::getline(comm, command);
        if (command.rfind("DeDavarUzirizo", 0) != 0) continue;
        std::ifstream environ(entry.path() / "environ", std::ios::binary);
        std::string var;
        while (std::getline(environ, var, '\0')) {
            if (var == marker) found.push_back(std::stoi(name));
        }
    }
    return found;
}

bool ProcessAlive(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    const auto close = line.rfind(')');
    return close != std::string::npos && line[close + 2] != 'Z';
}

class ProgramGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_display = XOpenDisplay(nullptr);
        if (m_display == nullptr) GTEST_SKIP() << "no display";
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
        if (m_display != nullptr) XCloseDisplay(m_display);
    }

    void Start() { m_pid = Spawn({}); }

    // The program with `args`, in the test's data and runtime folders; its process id.
    pid_t Spawn(const std::vector<std::string>& args) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string kv = *e;
            if (kv.rfind("XDG_DATA_HOME=", 0) == 0 || kv.rfind("XDG_RUNTIME_DIR=", 0) == 0 ||
                kv.rfind("PELLORA_HEADLESS=", 0) == 0) {
                continue;
            }
            env.push_back(kv);
        }
        env.push_back("XDG_DATA_HOME=" + m_data.path().string());
        env.push_back("XDG_RUNTIME_DIR=" + (m_runtime.path() / "rt").string());
        std::vector<char*> envp;
        for (auto& kv : env) envp.push_back(kv.data());
        envp.push_back(nullptr);
        std::string program = PELLORA_PROGRAM;
        std::vector<std::string> words = args;
        std::vector<char*> argv = {program.data()};
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
        return pid;
    }

    // Waits until the home page is painted (the PDF card's start button shows the accent
    // colour); the button's top row, or -1.
    int WaitHomePainted(Window main) {
        int foundY = -1;
        WaitFor(
            [&] {
                Shot shot(m_display, main);
                if (!shot.Valid()) return false;
                for (int y = kMainHeight / 2; y < kMainHeight - 60 && foundY < 0; ++y) {
                    if (IsAccent(shot.At(kPdfCardButtonX, y))) foundY = y;
                }
                return foundY >= 0;
            },
            15);
        return foundY;
    }

    std::optional<Window> MainWindow() {
        return FindWindow(m_display, [&](Window w, const XWindowAttributes& a) {
            return a.width == kMainWidth && a.height == kMainHeight && WindowTitle(m_display, w) == "PelloraRODiver";
        });
    }

    // Waits for the process to end; its exit code, or nullopt on time-out.
    std::optional<int> WaitExit(int seconds) { return WaitExit(m_pid, seconds); }
    // The same for `pid`, which becomes 0 once it has ended.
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
};

TEST_F(ProgramGuiTest, StartsSwitchesPagesAndClosesCleanly) {
    Start();
    std::optional<Window> main;
    ASSERT_TRUE(WaitFor([&] { return (main = MainWindow()).has_value(); }, 30)) << "no main window";
    const int foundY = WaitHomePainted(*main);
    ASSERT_GE(foundY, 0) << "home page not painted";
    // Splash gone, window settled.
    WaitFor([&] { return SplashProcesses(m_runtime.path() / "rt").empty(); }, 10);
    {
        Shot home(m_display, *main);
        ASSERT_TRUE(home.SavePng(testing_support::TestOutputPath("program_home.png")));
    }

    // The PDF card's "开始转换": the module page with the PDF tab (first) checked.
    ClickAt(m_display, *main, kPdfCardButtonX, foundY + 12);
    const int underlineY = kTabRowTop + 46;
    const int pdfTabX = kFirstTabLeft + kTabWidth / 2;
    const int imageTabX = kFirstTabLeft + kTabWidth + kTabWidth / 2;
    ASSERT_TRUE(WaitFor(
        [&] {
            Shot shot(m_display, *main);
            return shot.Valid() && IsAccent(shot.At(pdfTabX, underlineY)) && !IsAccent(shot.At(imageTabX, underlineY));
        },
        10))
        << "the PDF card did not open the PDF page";
    {
        Shot pdf(m_display, *main);
        ASSERT_TRUE(pdf.SavePng(testing_support::TestOutputPath("program_module_pdf.png")));
    }

    // The image compression tab (second).
    ClickAt(m_display, *main, imageTabX, kTabRowTop + 24);
    ASSERT_TRUE(WaitFor(
        [&] {
            Shot shot(m_display, *main);
            return shot.Valid() && IsAccent(shot.At(imageTabX, underlineY)) && !IsAccent(shot.At(pdfTabX, underlineY));
        },
        10))
        << "the image tab did not switch the page";
    {
        Shot image(m_display, *main);
        ASSERT_TRUE(image.SavePng(testing_support::TestOutputPath("program_module_image.png")));
    }

    // The window manager's close request, then OK in the confirmation.
    SendDelete(m_display, *main);
    std::optional<Window> box;
    ASSERT_TRUE(WaitFor(
        [&] {
            box = FindWindow(m_display, [&](Window w, const XWindowAttributes& a) {
                return w != *main && a.width < kMainWidth;
            });
            return box.has_value();
        },
        10))
        << "no confirmation box" << [&] {
               std::string list;
               for (Window w : MappedTopLevels(m_display)) {
                   XWindowAttributes a{};
                   XGetWindowAttributes(m_display, w, &a);
                   list += " [" + WindowTitle(m_display, w) + " " + std::to_string(a.width) + "x" + std::to_string(a.height) + "]";
               }
               return list;
           }();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    XWindowAttributes boxAttrs{};
    XGetWindowAttributes(m_display, *box, &boxAttrs);
    {
        Shot confirm(m_display, *box);
        ASSERT_TRUE(confirm.SavePng(testing_support::TestOutputPath("program_close_confirm.png")));
    }
    // "btn_ok": bottom right, 30 from the body's right and 20 from its bottom, 76 x 30.
    ClickAt(m_display, *box, boxAttrs.width - kShadow - 30 - 38, boxAttrs.height - kShadow - 20 - 15);

    const std::optional<int> code = WaitExit(20);
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(WaitFor([&] { return SplashProcesses(m_runtime.path() / "rt").empty(); }, 5)) << "a splash is left";
    std::vector<std::string> leftovers;
    for (const auto& entry : fs::directory_iterator(m_runtime.path() / "rt")) {
        if (entry.is_socket()) leftovers.push_back(entry.path().filename());
    }
    EXPECT_TRUE(leftovers.empty()) << leftovers.front();
}

// A one-page PDF with a correct cross-reference table.
std::string TinyPdf() {
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Bottom-to-top position of `window` among the root's children; -1 when absent.
int StackIndex(Display* display, Window window) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    int index = -1;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return -1;
    for (unsigned int i = 0; i < count; ++i) {
        if (children[i] == window) index = static_cast<int>(i);
    }
    if (children != nullptr) XFree(children);
    return index;
}

TEST_F(ProgramGuiTest, ASecondStartHandsItsFilesToTheFirstAndEnds) {
    Start();
    std::optional<Window> main;
    ASSERT_TRUE(WaitFor([&] { return (main = MainWindow()).has_value(); }, 30)) << "no main window";
    ASSERT_GE(WaitHomePainted(*main), 0) << "home page not painted";

    // Another window covers the program's, so raising it shows in the stacking order.
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    const Window cover = XCreateWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1400, 900, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect, &attrs);
    XMapRaised(m_display, cover);
    XSync(m_display, False);
    ASSERT_GT(StackIndex(m_display, cover), StackIndex(m_display, *main));

    const fs::path temp = m_data.path() / "ZoVIRAzovezidEr" / "temp";
    fs::create_directories(temp);
    std::string list;
    std::vector<fs::path> pdfs;
    for (const char* name : {"one.pdf", "two.pdf", "three.pdf"}) {
        pdfs.push_back(m_data.WriteFile(std::string("in/") + name, TinyPdf()));
        list += shell_testing::ListFileLine(win32::DecodeUtf8(pdfs.back().string())) + "\r\n";
    }
    m_data.WriteFile("ZoVIRAzovezidEr/temp/launch.lst", list);

    pid_t second = Spawn({"compresspdf", "launch.lst"});
    const std::optional<int> code = WaitExit(second, 30);
    ASSERT_TRUE(code.has_value()) << "the second start did not end";
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(ProcessAlive(m_pid));

    EXPECT_TRUE(WaitFor([&] { return !fs::exists(temp / "launch.lst"); }, 10)) << "the list file is still there";
    EXPECT_TRUE(WaitFor([&] { return StackIndex(m_display, *main) > StackIndex(m_display, cover); }, 10))
        << "the first instance's window was not raised";
    XDestroyWindow(m_display, cover);
    XSync(m_display, False);

    // The files reach the PDF page's loading: a page that takes them becomes current with the
    // PDF tab checked; one that rejects them shows the failed-files dialog.
    const int underlineY = kTabRowTop + 46;
    const int pdfTabX = kFirstTabLeft + kTabWidth / 2;
    std::optional<Window> dialog;
    bool pdfPage = false;
    ASSERT_TRUE(WaitFor(
        [&] {
            dialog = FindWindow(m_display, [&](Window w, const XWindowAttributes& a) {
                return w != *main && a.width < kMainWidth && a.height > 200;
            });
            Shot shot(m_display, *main);
            pdfPage = shot.Valid() && IsAccent(shot.At(pdfTabX, underlineY));
            return dialog.has_value() || pdfPage;
        },
        20))
        << "the files did not reach the PDF page";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (dialog.has_value()) {
        Shot shot(m_display, *dialog);
        ASSERT_TRUE(shot.SavePng(testing_support::TestOutputPath("program_handoff_failed_files.png")));
    }
    Shot shot(m_display, *main);
    ASSERT_TRUE(shot.SavePng(testing_support::TestOutputPath("program_handoff_main.png")));
}

}  // namespace
