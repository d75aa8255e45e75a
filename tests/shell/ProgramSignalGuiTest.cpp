// The real program and the signals of a session's end or a `kill`: SIGTERM in the middle of a
// PDF-to-images batch and SIGHUP over the close confirmation both end it as a confirmed close
// does, with no hidden page file, socket, held lock or scratch folder left; a second signal in
// the middle of that close changes nothing. A SIGKILL leaves its hidden page files, and the next
// start removes them. A file-size limit (SIGXFSZ's cause) fails only the row that meets it. A
// run's threads share one malloc arena.

#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProgram.h"
#include "ListFileLine.h"
#include "LongDrawingPdf.h"
#include "PdfObjects.h"
#include "ProcessTable.h"
#include "ProcessWakeups.h"
#include "ProgramUnderTest.h"
#include "ScopedFd.h"
#include "TestOutput.h"
#include "Utf.h"

namespace {

using namespace program_testing;

constexpr int kShadow = 7;
constexpr int kPdfCardButtonX = kShadow + 40 + 2 * 226 + 103;
constexpr int kStartX = 1037, kStartY = 605;  // the batch's start button at the right panel's foot
constexpr int kVideoFullDiskCode = -ENOSPC;  // the video engine's code of a full disk (AVERROR)

// A PDF of `pages` A4 pages that all draw the same few rectangles: quick to make, and a batch
// of it takes seconds.
std::string ManyPagePdf(int pages) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "",  // the page tree, once the pages' numbers are known
    };
    const std::string drawing = "0.2 0.4 0.8 rg 50 50 495 742 re f 1 0.6 0 rg 100 300 200 200 re f";
    objects.push_back("<< /Length " + std::to_string(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream");
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        kids += std::to_string(objects.size() + 1) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 3 0 R >>");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
    return shell_testing::PdfFromObjects(objects);
}

// Names removed from one folder, as inotify reports them: the test learns of a removal the
// moment it happens.
class DeletionWatch {
public:
    explicit DeletionWatch(const fs::path& folder) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (m_fd.valid() && ::inotify_add_watch(m_fd.get(), folder.c_str(), IN_DELETE) < 0) m_fd.Reset(-1);
    }
    bool Valid() const { return m_fd.valid(); }
    // Waits until `name` is removed; false at the deadline.
    bool WaitFor(const std::string& name, int seconds) const {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        alignas(inotify_event) char buffer[4096];
        while (Clock::now() < deadline) {
            pollfd poll{m_fd.get(), POLLIN, 0};
            if (::poll(&poll, 1, 100) <= 0) continue;
            const ssize_t got = ::read(m_fd.get(), buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && name == event->name) return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

private:
    win32::ScopedFd m_fd;
};

// This process's disposition of `signal` set to the default for the scope: a child started
// meanwhile gets the default unless it changes it itself.
class ScopedDefaultAction {
public:
    explicit ScopedDefaultAction(int signal) : m_signal(signal) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(m_signal, &action, &m_old);
    }
    ~ScopedDefaultAction() { ::sigaction(m_signal, &m_old, nullptr); }
    ScopedDefaultAction(const ScopedDefaultAction&) = delete;
    ScopedDefaultAction& operator=(const ScopedDefaultAction&) = delete;

private:
    int m_signal;
    struct sigaction m_old {};
};

// This process's soft file-size limit lowered to `bytes` for the scope, so that a child started
// meanwhile runs under it from its first instruction; the hard limit stays, so the old soft
// limit can come back.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        const rlimit lowered{bytes, m_old.rlim_max};
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~ScopedFileSizeLimit() {
        if (m_ok) ::setrlimit(RLIMIT_FSIZE, &m_old);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
    bool Ok() const { return m_ok; }

private:
    rlimit m_old{};
    bool m_ok = false;
};

class ProgramSignalGuiTest : public ProgramFixture {
protected:
    void SetUp() override {
        ProgramFixture::SetUp();
        if (IsSkipped()) return;
        fs::create_directories(m_runtime.path() / "home" / "Desktop");
        m_env = {"PELLORA_DEBUG=1", "HOME=" + (m_runtime.path() / "home").string(),
                 "XDG_CACHE_HOME=" + (m_runtime.path() / "cache").string()};
    }

    // Starts the program with nothing to do (its home page painted), or with the many-page PDF,
    // which opens the PDF-to-images page at once, so no home page need ever be painted.
    void StartProgram(bool withPdf, std::optional<Window>& main) {
        if (withPdf) {
            StartWithSource("pdf2image", m_data.WriteFile("in/many.pdf", ManyPagePdf(2000)), main);
            return;
        }
        m_pid = Spawn({}, m_env, m_log);
        m_started = m_pid;
        ASSERT_GT(m_pid, 0);
        if (WaitForHomePage(main, kPdfCardButtonX) >= 0) return;
        if (main) Shot(m_display, *main).SavePng(testing_support::TestOutputPath("signal_no_home_page.png"));
        FAIL() << "no home page; the program is " << (ProcessAlive(m_pid) ? "running" : "gone") << "; its log:\n"
               << Log();
    }

    // Starts the program with `source` for the page of `word`, which opens at once.
    void StartWithSource(const std::string& word, const fs::path& source, std::optional<Window>& main) {
        m_data.WriteFile("ZoVIRAzovezidEr/temp/launch.lst",
                         shell_testing::ListFileLine(win32::DecodeUtf8(source.string())) + "\r\n");
        m_pid = Spawn({word, "launch.lst"}, m_env, m_log);
        m_started = m_pid;
        ASSERT_GT(m_pid, 0);
        ASSERT_TRUE(WaitFor([&] { return (main = MainWindow()).has_value(); }, 30)) << "no main window: " << Log();
        // A click must not meet the splash.
        ASSERT_TRUE(WaitFor([&] { return SplashProcesses(m_runtime.path() / "rt").empty(); }, 10)) << "splash stays";
    }

    // Starts the batch of the one listed file once the page of `module` has taken it.
    void StartListedBatch(Window main, int module) {
        const std::string loaded = "files loaded: module " + std::to_string(module) + ", 1 taken of 1";
        ASSERT_TRUE(WaitFor([&] { return Log().find(loaded) != std::string::npos; }, 60)) << Log();
        ASSERT_TRUE(WaitPainted(main)) << "the page did not settle";
        ClickAt(m_display, main, kStartX, kStartY);
    }

    // Starts the batch of the listed PDF and waits for its first hidden page file.
    void RunBatchUntilHiddenFiles(Window main) {
        ASSERT_NO_FATAL_FAILURE(StartListedBatch(main, 9));
        ASSERT_TRUE(WaitFor([&] { return !HiddenFiles().empty(); }, 60)) << "no hidden page file came: " << Log();
        ASSERT_EQ(Log().find("run ended:"), std::string::npos) << "the batch ended too soon";
    }

    // Hidden files under the source's folder, where the pictures go.
    std::vector<fs::path> HiddenFiles() const {
        std::vector<fs::path> found;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(m_data.path() / "in", ec); !ec && it != fs::end(it);
             it.increment(ec)) {
            if (it->path().filename().string().front() == '.') found.push_back(it->path());
        }
        return found;
    }

    // No hidden page file, no socket, no held lock, no scratch folder of process `pid`.
    void ExpectNothingLeftBy(pid_t pid) {
        EXPECT_TRUE(HiddenFiles().empty()) << HiddenFiles().front();
        for (const auto& entry : fs::directory_iterator(m_runtime.path() / "rt")) {
            EXPECT_FALSE(entry.is_socket()) << entry.path();
            if (entry.path().extension() != ".lock") continue;
            const win32::ScopedFd fd(::open(entry.path().c_str(), O_RDWR | O_CLOEXEC));
            EXPECT_EQ(::flock(fd.get(), LOCK_EX | LOCK_NB), 0) << "still held: " << entry.path();
        }
        EXPECT_FALSE(fs::exists(m_runtime.path() / "cache" / "PelloraRODiver" / "scratch" / std::to_string(pid)));
    }

    // Sends `signal`: the program ends with 0 and leaves nothing behind.
    void EndWithSignal(int signal) {
        const pid_t pid = m_pid;
        ASSERT_EQ(::kill(pid, signal), 0);
        const std::optional<int> code = WaitExit(60);
        ASSERT_TRUE(code.has_value()) << "the program did not end";
        EXPECT_EQ(*code, 0);
        ExpectNothingLeftBy(pid);
    }

    std::string Log() const { return ReadAll(m_log); }

    std::vector<std::string> m_env;
    fs::path m_log = m_runtime.path() / "stderr.txt";
};

TEST_F(ProgramSignalGuiTest, SigtermInTheMiddleOfABatchClosesCleanly) {
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(StartProgram(true, main));
    ASSERT_NO_FATAL_FAILURE(RunBatchUntilHiddenFiles(*main));
    EndWithSignal(SIGTERM);
}

// CPU seconds process `pid` has run; -1 once it has gone.
double CpuSecondsOf(pid_t pid) {
    // Read before the check: a process still there afterwards was there for the reading too.
    const uint64_t ticks = testing_support::ReadProcessActivity(pid).ticks;
    if (!testing_support::ReadProcessStat(pid)) return -1;
    return static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The page workers of process `pid`.
std::vector<pid_t> PageWorkersOf(pid_t pid) {
    std::vector<pid_t> workers;
    for (const pid_t child : testing_support::ListedProcesses()) {
        const auto stat = testing_support::ReadProcessStat(child);
        if (stat && stat->parent == pid && stat->name == "pdfworker" && stat->state != 'Z') workers.push_back(child);
    }
    return workers;
}

// A page whose one picture takes its decoder many seconds: the batch's stop and an end signal
// each end it inside that step, the worker with it, and leave nothing. Inside means in well under
// half the time the page takes to draw to its end, measured first in the same run.
TEST_F(ProgramSignalGuiTest, TheStopAndAnEndSignalEndAPageInsideItsLongestStep) {
    const auto since = [](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    };
    const std::string pdf = testing_support::LongDrawingPdf();
    ASSERT_FALSE(pdf.empty());
    double drawing = 0;
    {
        SCOPED_TRACE("drawn to its end");
        std::optional<Window> main;
        ASSERT_NO_FATAL_FAILURE(StartWithSource("pdf2image", m_data.WriteFile("in/whole.pdf", pdf), main));
        ASSERT_NO_FATAL_FAILURE(StartListedBatch(*main, 9));
        ASSERT_TRUE(WaitFor([&] { return !PageWorkersOf(m_pid).empty(); }, 60)) << "no worker came: " << Log();
        const auto began = std::chrono::steady_clock::now();
        ASSERT_TRUE(WaitFor([&] { return Log().find("run ended:") != std::string::npos; }, 180)) << Log();
        drawing = since(began);
        EndWithSignal(SIGTERM);
    }
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "the batch's stop" : "SIGTERM");
        std::optional<Window> main;
        ASSERT_NO_FATAL_FAILURE(StartWithSource("pdf2image", m_data.WriteFile("in/long.pdf", pdf), main));
        ASSERT_NO_FATAL_FAILURE(StartListedBatch(*main, 9));
        pid_t worker = 0;
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::vector<pid_t> workers = PageWorkersOf(m_pid);
                worker = workers.empty() ? 0 : workers.front();
                return worker != 0 && CpuSecondsOf(worker) >= 1.0;
            },
            60))
            << "no worker came to draw the page: " << Log();
        const pid_t program = m_pid;
        const auto asked = std::chrono::steady_clock::now();
        if (stop) {
            ClickAt(m_display, *main, kStartX, kStartY);
            ASSERT_TRUE(WaitFor([&] { return Log().find("run ended:") != std::string::npos; }, 60)) << Log();
        } else {
            ASSERT_EQ(::kill(program, SIGTERM), 0);
            ASSERT_TRUE(WaitExit(60).has_value()) << "the program did not end";
        }
        const double ended = since(asked);
        EXPECT_LT(ended, drawing / 2) << "the end took " << ended << " s; the page draws in " << drawing << " s";
        EXPECT_TRUE(WaitFor([&] { return CpuSecondsOf(worker) < 0; }, 10)) << "the worker stays";
        EXPECT_TRUE(HiddenFiles().empty());
        if (stop) EndWithSignal(SIGTERM);
        ExpectNothingLeftBy(program);
    }
}

TEST_F(ProgramSignalGuiTest, SighupOverTheCloseConfirmationClosesWithoutAsking) {
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(StartProgram(false, main));
    SendDelete(m_display, *main);
    ASSERT_TRUE(WaitBox(*main, 0, 0, 10).has_value()) << "no confirmation box";
    EndWithSignal(SIGHUP);
}

TEST_F(ProgramSignalGuiTest, HiddenPageFilesOfAKilledRunGoAtTheNextStart) {
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(StartProgram(true, main));
    ASSERT_NO_FATAL_FAILURE(RunBatchUntilHiddenFiles(*main));
    const pid_t killed = m_pid;
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    ASSERT_TRUE(WaitExit(30).has_value());
    ASSERT_FALSE(HiddenFiles().empty());
    // The X server lets the killed program's windows go once it sees the closed connection.
    ASSERT_TRUE(WaitFor([&] { return !ProgramWindow([](Window, const XWindowAttributes&) { return true; }); }, 10));

    ASSERT_NO_FATAL_FAILURE(StartProgram(false, main));
    EXPECT_TRUE(HiddenFiles().empty()) << HiddenFiles().front();
    // The folders the run made for the pictures, left empty, went with them.
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(m_data.path() / "in")) {
        left.push_back(entry.path().lexically_relative(m_data.path() / "in").string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"many.pdf"});
    EXPECT_FALSE(fs::exists(m_runtime.path() / "cache" / "PelloraRODiver" / "scratch" / std::to_string(killed)));
    EndWithSignal(SIGINT);
}

// A second end signal while the close runs (Ctrl+C pressed twice, a session manager that
// repeats its SIGTERM) lets the close finish: exit status 0, nothing left behind. It is sent
// as the hand-off socket goes, when the main loop is over and the rest of the close runs.
TEST_F(ProgramSignalGuiTest, ASecondEndSignalDuringTheCloseLetsItFinish) {
    const struct {
        int signal;
        bool batchRunning;
    } kCases[] = {{SIGTERM, false}, {SIGHUP, false}, {SIGINT, false}, {SIGTERM, true}, {SIGHUP, true}, {SIGINT, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.batchRunning ? ", batch running" : ", at rest"));
        std::optional<Window> main;
        ASSERT_NO_FATAL_FAILURE(StartProgram(c.batchRunning, main));
        if (c.batchRunning) {
            ASSERT_NO_FATAL_FAILURE(RunBatchUntilHiddenFiles(*main));
        }
        const DeletionWatch socketGoes(m_runtime.path() / "rt");
        ASSERT_TRUE(socketGoes.Valid());
        const pid_t pid = m_pid;
        ASSERT_EQ(::kill(pid, c.signal), 0);
        ASSERT_TRUE(socketGoes.WaitFor("ZoVIRAzovezidEr.sock", 60)) << "the socket stayed: " << Log();
        ::kill(pid, c.signal);
        const std::optional<int> code = WaitExit(60);
        ASSERT_TRUE(code.has_value()) << "the program did not end";
        EXPECT_EQ(*code, 0);
        ExpectNothingLeftBy(pid);
        // The next case starts afresh: no window of this one, no pictures of its batch.
        ASSERT_TRUE(WaitFor([&] { return !ProgramWindow([](Window, const XWindowAttributes&) { return true; }); }, 10));
        fs::remove_all(m_data.path() / "in");
    }
}

// SIGTERM at each step of a start, from the first moment the program runs, and while the box
// that says the installation is incomplete is open: the program closes as a confirmed close does,
// with exit status 0, its splash gone with it, and nothing left behind. The same when the full
// program is started itself, without the launcher that holds the signals back across its exec.
TEST_F(ProgramSignalGuiTest, AnEndSignalAtAnyStepOfTheStartClosesCleanly) {
    const fs::path runtime = m_runtime.path() / "rt";
    // The full program's main has begun: it names the process after the program first thing.
    const auto fullProgramRuns = [this] {
        std::error_code ec;
        const std::string proc = "/proc/" + std::to_string(m_pid);
        const fs::path exe = fs::read_symlink(proc + "/exe", ec);
        return !ec && exe.filename() == "PelloraRODiver-main" && ReadAll(proc + "/comm") == "PelloraRODiver\n";
    };
    const auto splashRuns = [&] { return !SplashProcesses(runtime).empty(); };
    const auto splashSocket = [&] { return fs::exists(runtime / "ZoVIRAzovezidEr.pipe"); };
    const auto mainWindow = [this] { return MainWindow().has_value(); };
    const auto installBox = [this] { return WaitBox(0, 0, 0, 0).has_value(); };
    const struct {
        const char* step;
        std::function<bool()> reached;
        bool installed;
    } kCases[] = {
        {"the full program runs", fullProgramRuns, true},
        {"the splash runs", splashRuns, true},
        {"the splash's socket is there", splashSocket, true},
        {"the main window is shown", mainWindow, true},
        {"the incomplete-install box is open", installBox, false},  // last: it removes the data folder
    };
    const struct {
        const char* name;
        const char* program;
    } kEntries[] = {{"the launcher", PELLORA_PROGRAM}, {"the full program", PELLORA_FULL_PROGRAM}};
    for (const auto& entry : kEntries) {
        m_program = entry.program;
        const std::string config = ReadAll(m_data.path() / "ZoVIRAzovezidEr" / "config.ini");
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(entry.name) + ": " + c.step);
            // Without its data folder the program counts as incompletely installed.
            if (!c.installed) fs::remove_all(m_data.path() / "ZoVIRAzovezidEr");
            m_pid = Spawn({}, m_env, m_log);
            m_started = m_pid;
            ASSERT_GT(m_pid, 0);
            ASSERT_TRUE(WaitFor(c.reached, 30)) << "the step never came: " << Log();
            const pid_t pid = m_pid;
            ASSERT_EQ(::kill(pid, SIGTERM), 0);
            const std::optional<int> code = WaitExit(60);
            ASSERT_TRUE(code.has_value()) << "the program did not end";
            EXPECT_EQ(*code, 0);
            EXPECT_TRUE(SplashProcesses(runtime).empty()) << "the splash outlived the program";
            ExpectNothingLeftBy(pid);
            ASSERT_TRUE(WaitFor([&] { return !ProgramWindow([](Window, const XWindowAttributes&) { return true; }); }, 10));
            // The next case's splash must not be this one's.
            ASSERT_TRUE(WaitFor([&] { return SplashProcesses(runtime).empty(); }, 10));
        }
        // The next entry starts installed again.
        m_data.WriteFile("ZoVIRAzovezidEr/config.ini", config);
    }
}

// The program's threads share one malloc arena whatever they allocate, so the trim at a run's end
// can give their memory back: the page's workers draw the pages of a PDF, and the debug log's
// count after the trim is one.
TEST_F(ProgramSignalGuiTest, ARunsThreadsShareOneMallocArena) {
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(StartWithSource("pdf2image", m_data.WriteFile("in/pages.pdf", ManyPagePdf(24)), main));
    ASSERT_NO_FATAL_FAILURE(StartListedBatch(*main, 9));
    const std::string trimmed = "heap trimmed: ";
    ASSERT_TRUE(WaitFor([&] { return Log().find(trimmed) != std::string::npos; }, 60)) << Log();
    const std::string log = Log();
    ASSERT_NE(log.find("run ended: 1 succeeded"), std::string::npos) << log;
    const size_t at = log.find(trimmed) + trimmed.size();
    EXPECT_EQ(log.substr(at, log.find('\n', at) - at), "1 malloc arenas");
    EndWithSignal(SIGTERM);
}

// A write past a file-size limit fails (EFBIG) instead of ending the program by SIGXFSZ: the
// video row fails as a full disk makes it fail, leaves no file, and the program goes on. The
// limit is a few hundred bytes below the clip's result, so only the last writes (the index)
// find no room. The program starts with SIGXFSZ at its default action, as from a shell.
TEST_F(ProgramSignalGuiTest, AFileSizeLimitFailsTheVideoRowAndTheProgramGoesOn) {
    const fs::path clip = m_data.path() / "in" / "clip.mp4";
    fs::create_directories(clip.parent_path());
    ASSERT_EQ(testing_support::RunProgram({"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                           "testsrc=size=320x240:rate=25:duration=2", "-c:v", "libx264", "-crf", "10",
                                           "-pix_fmt", "yuv420p", clip.string()}),
              0);
    const ScopedDefaultAction defaultAction(SIGXFSZ);
    const fs::path outputs = clip.parent_path() / "PelloraRODiver";
    const std::string finished = "file finished: result ";

    // The clip's result without a limit.
    std::optional<Window> main;
    ASSERT_NO_FATAL_FAILURE(StartWithSource("compressvideo", clip, main));
    ASSERT_NO_FATAL_FAILURE(StartListedBatch(*main, 2));
    ASSERT_TRUE(WaitFor([&] { return Log().find("run ended:") != std::string::npos; }, 60)) << Log();
    ASSERT_NE(Log().find(finished + "0, code 0"), std::string::npos) << Log();
    const uintmax_t size = fs::file_size(outputs / "clip.mp4");
    ASSERT_LT(size, fs::file_size(clip));  // the engine's result, not the source's copy
    fs::remove_all(outputs);
    EndWithSignal(SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return !ProgramWindow([](Window, const XWindowAttributes&) { return true; }); }, 10));

    {
        const ScopedFileSizeLimit limit(size - 300);
        ASSERT_TRUE(limit.Ok());
        ASSERT_NO_FATAL_FAILURE(StartWithSource("compressvideo", clip, main));
    }
    ASSERT_NO_FATAL_FAILURE(StartListedBatch(*main, 2));
    const bool ended = WaitFor([&] { return Log().find("run ended:") != std::string::npos || !ProcessAlive(m_pid); }, 60);
    ASSERT_TRUE(ProcessAlive(m_pid)) << "the program is gone: exit status " << WaitExit(10).value_or(-1) << "; its log:\n"
                                     << Log();
    ASSERT_TRUE(ended) << Log();
    // The row's reason ends in the video page's words for a full disk.
    const std::string log = Log();
    const size_t at = log.find(finished + "1, code " + std::to_string(kVideoFullDiskCode) + ", reason \"");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_TRUE(line.ends_with(" 错误信息:硬件(磁盘)存储空间不足\": " + clip.string())) << line;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(outputs, ec)) ADD_FAILURE() << "left: " << entry.path();
    EndWithSignal(SIGTERM);
}

// Under a file-size limit, photos whose pixels a lone conversion keeps on the disk all fail as
// a full disk on both image pages, also those that come after a cache that could not grow.
TEST_F(ProgramSignalGuiTest, AFileSizeLimitFailsEveryLargePhotoAsAFullDiskOnBothImagePages) {
    const fs::path photo = m_data.path() / "photo.jpg";
    ASSERT_EQ(testing_support::RunProgram({"/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                           "color=c=gray:size=12000x9000", "-frames:v", "1", "-pix_fmt", "yuvj420p",
                                           photo.string()}),
              0);
    std::string list;
    for (int i = 0; i < 5; ++i) {
        const fs::path copy = m_data.path() / "in" / ("photo" + std::to_string(i) + ".jpg");
        fs::create_directories(copy.parent_path());
        fs::copy_file(photo, copy);
        list += shell_testing::ListFileLine(win32::DecodeUtf8(copy.string())) + "\r\n";
    }
    const std::string diskFull = "reason \"硬件(磁盘)存储空间不足\"";
    const struct {
        const char* word;
        int module;
        std::string failed;  // the start of a failed row's line in the log
    } kPages[] = {{"compressimage", 1, "image conversion failed: "}, {"image2pdf", 10, "file finished: result 1, "}};
    for (const auto& page : kPages) {
        SCOPED_TRACE(page.word);
        m_data.WriteFile("ZoVIRAzovezidEr/temp/launch.lst", list);
        std::optional<Window> main;
        {
            const ScopedFileSizeLimit limit(2 << 20);
            ASSERT_TRUE(limit.Ok());
            m_pid = Spawn({page.word, "launch.lst"}, m_env, m_log);
            m_started = m_pid;
        }
        ASSERT_GT(m_pid, 0);
        ASSERT_TRUE(WaitFor([&] { return (main = MainWindow()).has_value(); }, 30)) << "no main window: " << Log();
        ASSERT_TRUE(WaitFor([&] { return SplashProcesses(m_runtime.path() / "rt").empty(); }, 10)) << "splash stays";
        const std::string loaded = "files loaded: module " + std::to_string(page.module) + ", 5 taken of 5";
        ASSERT_TRUE(WaitFor([&] { return Log().find(loaded) != std::string::npos; }, 60)) << Log();
        ASSERT_TRUE(WaitPainted(*main)) << "the page did not settle";
        ClickAt(m_display, *main, kStartX, kStartY);
        ASSERT_TRUE(WaitFor([&] { return Log().find("run ended:") != std::string::npos; }, 120)) << Log();
        std::istringstream log(Log());
        int failed = 0;
        for (std::string line; std::getline(log, line);) {
            if (line.find(page.failed) == std::string::npos) continue;
            ++failed;
            EXPECT_NE(line.find(diskFull), std::string::npos) << line;
        }
        EXPECT_EQ(failed, 5) << Log();
        EndWithSignal(SIGTERM);
        ASSERT_TRUE(WaitFor([&] { return !ProgramWindow([](Window, const XWindowAttributes&) { return true; }); }, 10));
        fs::remove(m_log);
    }
}

}  // namespace
