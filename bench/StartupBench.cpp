// START-UP BENCHMARK (not a test; ctest does not run it): from starting the program to its main
// window shown and painted; then, with one instance running, later starts that hand it their
// arguments: wall time from start to exit and peak resident memory (the kernel's rusage).
//
// Each start runs a copy of the program in a temporary program folder that holds links to its
// plug-ins but no splash program, so the splash's greeting wait (up to 5 s) is not counted; the
// data folder is a temporary one with the install step's config.ini. A start ends when the main
// window is mapped and the home page's PDF card shows its accent-coloured start button; the
// program is then killed. A later start names a list file that does not exist, so the running
// instance only comes to the front. Needs a display:
//   cmake --build build --target startup_bench PelloraRODiver
//   xvfb-run -a build/bench/startup_bench [starts, default 5] [later starts, default 10]

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMainWidth = 1204;
constexpr int kMainHeight = 688;
// The PDF card's start button column on the home page (client pixels at 96 DPI).
constexpr int kProbeX = 7 + 40 + 2 * 226 + 103;

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

std::optional<Window> FindMainWindow(Display* display) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::optional<Window> found;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(display, children[i], &a) != 0 && a.map_state == IsViewable &&
            a.width == kMainWidth && a.height == kMainHeight) {
            found = children[i];
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// True once the probe column shows the accent colour of the start buttons.
bool HomePainted(Display* display, Window window) {
    XImage* image = XGetImage(display, window, kProbeX, kMainHeight / 2, 1, kMainHeight / 2 - 60, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    bool found = false;
    for (int y = 0; y < image->height && !found; ++y) {
        const unsigned long p = XGetPixel(image, 0, y);
        const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
                  b = static_cast<int>(p & 0xFF);
        found = std::abs(r - 0x17) < 24 && std::abs(g - 0x79) < 24 && std::abs(b - 0xE2) < 24;
    }
    XDestroyImage(image);
    return found;
}

// A program folder without the splash: copies of the launcher and the full program (a program's
// folder is where it really lies) and links to everything else beside them.
fs::path MakeProgramFolder(const fs::path& work) {
    const fs::path source = fs::path(PELLORA_PROGRAM).parent_path();
    const fs::path folder = work / "bin";
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(source)) {
        const std::string name = entry.path().filename();
        if (name == "DeDavarUzirizo") continue;
        if (name == fs::path(PELLORA_PROGRAM).filename() || name == fs::path(PELLORA_FULL_PROGRAM).filename()) {
            fs::copy_file(entry.path(), folder / name);
        } else {
            fs::create_symlink(entry.path(), folder / name);
        }
    }
    return folder / fs::path(PELLORA_PROGRAM).filename();
}

struct Sample {
    double mappedMs;
    double paintedMs;
};

// `keep`: not null, the program is left running and its process id stored there.
std::optional<Sample> StartOnce(Display* display, const fs::path& program, const std::vector<std::string>& env,
                                pid_t* keep = nullptr) {
    std::vector<std::string> vars = env;
    std::vector<char*> envp;
    for (auto& kv : vars) envp.push_back(kv.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return std::nullopt;
    std::optional<Sample> sample;
    std::optional<double> mapped;
    const auto deadline = start + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (std::optional<Window> w = FindMainWindow(display)) {
            if (!mapped) mapped = ms;
            if (HomePainted(display, *w)) {
                sample = Sample{*mapped, ms};
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (keep != nullptr && sample) {
        *keep = pid;
        return sample;
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return sample;
}

struct LaterSample {
    double ms;
    long peakKb;
};

// A later start handing "compresspdf none.lst" to the running instance, until it exits.
std::optional<LaterSample> LaterStart(const fs::path& program, const std::vector<std::string>& env) {
    std::vector<std::string> vars = env;
    std::vector<char*> envp;
    for (auto& kv : vars) envp.push_back(kv.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    std::string word = "compresspdf";
    std::string list = "none.lst";
    char* argv[] = {path.data(), word.data(), list.data(), nullptr};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return std::nullopt;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return LaterSample{std::chrono::duration<double, std::milli>(Clock::now() - start).count(), usage.ru_maxrss};
}

template <class T>
T Median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int starts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int laterStarts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "startup_bench needs a display (run it under xvfb-run -a)\n");
        return 1;
    }
    XSetErrorHandler(IgnoreXErrors);

    char pattern[] = "/tmp/pellora-startup-XXXXXX";
    const fs::path work = mkdtemp(pattern);
    const fs::path program = MakeProgramFolder(work);
    const fs::path data = work / "data" / "ZoVIRAzovezidEr";
    fs::create_directories(data);
    // The install step: an empty "PUBLIC" section in UTF-16LE.
    std::ofstream(data / "config.ini", std::ios::binary) << std::string("\xFF\xFE[\0P\0U\0B\0L\0I\0C\0]\0\r\0\n\0", 22);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string kv = *e;
        if (kv.rfind("XDG_DATA_HOME=", 0) != 0 && kv.rfind("XDG_RUNTIME_DIR=", 0) != 0 &&
            kv.rfind("PELLORA_HEADLESS=", 0) != 0) {
            env.push_back(kv);
        }
    }
    env.push_back("XDG_DATA_HOME=" + (work / "data").string());
    // A runtime folder of its own: the single-instance lock and the hand-off socket.
    fs::create_directories(work / "rt");
    fs::permissions(work / "rt", fs::perms::owner_all, fs::perm_options::replace);
    env.push_back("XDG_RUNTIME_DIR=" + (work / "rt").string());

    std::vector<double> painted;
    for (int i = 0; i < starts; ++i) {
        const std::optional<Sample> s = StartOnce(display, program, env);
        if (!s) {
            std::fprintf(stderr, "start %d: no painted main window within 20 s\n", i + 1);
            continue;
        }
        std::printf("start %d: window shown %.1f ms, painted %.1f ms\n", i + 1, s->mappedMs, s->paintedMs);
        painted.push_back(s->paintedMs);
    }

    std::vector<double> laterMs;
    std::vector<long> laterKb;
    pid_t first = 0;
    if (StartOnce(display, program, env, &first)) {
        for (int i = 0; i < laterStarts; ++i) {
            const std::optional<LaterSample> s = LaterStart(program, env);
            if (!s) {
                std::fprintf(stderr, "later start %d: failed\n", i + 1);
                continue;
            }
            std::printf("later start %d: %.1f ms, peak %ld KB\n", i + 1, s->ms, s->peakKb);
            laterMs.push_back(s->ms);
            laterKb.push_back(s->peakKb);
        }
        kill(first, SIGKILL);
        waitpid(first, nullptr, 0);
    }
    fs::remove_all(work);
    XCloseDisplay(display);
    if (!laterMs.empty()) {
        std::printf("later start handing over to the running one over %zu starts: median %.1f ms, peak memory median %.1f MB\n",
                    laterMs.size(), Median(laterMs), static_cast<double>(Median(laterKb)) / 1024.0);
    }
    if (painted.empty()) return 1;
    std::sort(painted.begin(), painted.end());
    const double mean = std::accumulate(painted.begin(), painted.end(), 0.0) / static_cast<double>(painted.size());
    std::printf("start to main window painted over %zu starts: best %.1f ms, median %.1f ms, mean %.1f ms\n",
                painted.size(), painted.front(), painted[painted.size() / 2], mean);
    return 0;
}
