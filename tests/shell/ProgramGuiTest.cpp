// The real program on the test's display: it starts to its main window, a home card's button and
// a module tab switch pages under real clicks, and a close through the window manager's delete
// request and the confirmation's OK ends it with 0, leaving no splash and no socket behind; later
// starts hand their files to it, also many at once.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <regex>

#include "ListFileLine.h"
#include "PdfObjects.h"
#include "ProgramUnderTest.h"
#include "Utf.h"
#include "TestOutput.h"

namespace {

using namespace program_testing;

constexpr int kShadow = 7;
// Client points of the layout at 96 DPI: the PDF card's start button, the module tabs' row.
constexpr int kPdfCardButtonX = kShadow + 40 + 2 * 226 + 103;
constexpr int kTabRowTop = kShadow + 41;
constexpr int kFirstTabLeft = kShadow + 16 + 96 + 33;
constexpr int kTabWidth = 112;

using ProgramGuiTest = ProgramFixture;

TEST_F(ProgramGuiTest, StartsSwitchesPagesAndClosesCleanly) {
    Start();
    std::optional<Window> main;
    const int foundY = WaitForHomePage(main, kPdfCardButtonX);
    ASSERT_TRUE(main.has_value()) << "no main window";
    ASSERT_GE(foundY, 0) << "home page not painted";
    // The full program runs in the started process under the program's name.
    EXPECT_EQ(testing_support::ReadProcessFile(m_pid, "comm").value_or(""), "PelloraRODiver\n");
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
    const std::optional<Window> box = WaitBox(*main, 0, 0, 10);
    ASSERT_TRUE(box.has_value()) << "no confirmation box" << [&] {
        std::string list;
        for (Window w : MappedTopLevels(m_display)) {
            XWindowAttributes a{};
            XGetWindowAttributes(m_display, w, &a);
            list += " [" + WindowTitle(m_display, w) + " " + std::to_string(a.width) + "x" + std::to_string(a.height) + "]";
        }
        return list;
    }();
    XWindowAttributes boxAttrs{};
    XGetWindowAttributes(m_display, *box, &boxAttrs);
    {
        ASSERT_TRUE(WaitPainted(*box)) << "the confirmation box did not settle";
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
    return shell_testing::PdfFromObjects(objects);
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
    const fs::path log = m_runtime.path() / "stderr.txt";
    Start({"PELLORA_DEBUG=1"}, log);
    std::optional<Window> main;
    ASSERT_GE(WaitForHomePage(main, kPdfCardButtonX), 0) << "home page not painted";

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

    // The three files are in the PDF page's list, and its tab is the current one.
    const int underlineY = kTabRowTop + 46;
    const int pdfTabX = kFirstTabLeft + kTabWidth / 2;
    EXPECT_TRUE(WaitFor([&] { return ReadAll(log).find("files loaded: module 4, 3 taken of 3") != std::string::npos; },
                        20))
        << ReadAll(log);
    EXPECT_TRUE(WaitFor(
        [&] {
            Shot shot(m_display, *main);
            return shot.Valid() && IsAccent(shot.At(pdfTabX, underlineY));
        },
        20))
        << "the PDF page did not become current";
    ASSERT_TRUE(WaitPainted(*main)) << "the page did not settle";
    Shot shot(m_display, *main);
    ASSERT_TRUE(shot.SavePng(testing_support::TestOutputPath("program_handoff_main.png")));
}

// A killed run's folder whose record of hidden outputs is a FIFO: the start passes it over with
// a line in the log and comes up as usual.
TEST_F(ProgramGuiTest, AFifoInAStaleScratchFolderDoesNotHoldTheStart) {
    const fs::path cache = m_data.path() / "cache";
    const fs::path stale = cache / "PelloraRODiver" / "scratch" / "4000000001";
    fs::create_directories(stale);
    // Private, as the program makes them: anything else is passed over unread.
    for (fs::path p = stale; p != cache; p = p.parent_path()) fs::permissions(p, fs::perms::owner_all);
    ASSERT_EQ(::mkfifo((stale / "hidden-outputs").c_str(), 0600), 0);
    const fs::path log = m_runtime.path() / "stderr.txt";
    Start({"PELLORA_DEBUG=1", "XDG_CACHE_HOME=" + cache.string()}, log);
    std::optional<Window> main;
    ASSERT_GE(WaitForHomePage(main, kPdfCardButtonX), 0) << "home page not painted\n" << ReadAll(log);
    EXPECT_FALSE(fs::exists(fs::symlink_status(stale)));
    EXPECT_NE(ReadAll(log).find("passes over " + (stale / "hidden-outputs").string() + ": not a regular file"),
              std::string::npos)
        << ReadAll(log);
    const auto socket = [&] {
        for (const auto& entry : fs::directory_iterator(m_runtime.path() / "rt")) {
            if (entry.is_socket()) return true;
        }
        return false;
    };
    EXPECT_TRUE(WaitFor(socket, 10)) << "no hand-off socket";
}

// Later starts in a burst, each naming one file, as a file manager that opens one process per
// selected file does: every launcher ends with 0 only once the program has its list, and every
// launch's file is loaded. Launches that wait for one page join one load. When a launch names
// another page than the one that holds rows, the page asks whether it may be left, one question
// at a time, and the user agrees.
class ProgramBurstTest : public ProgramFixture {
protected:
    void StartAtRest() {
        Start({"PELLORA_DEBUG=1"}, m_log);
        ASSERT_GE(WaitForHomePage(m_main, kPdfCardButtonX), 0) << "home page not painted";
        fs::create_directories(m_temp);
    }

    // A PDF of its own for launch `i`, and the list file `listName` naming it.
    void WriteLaunchList(int i, const std::string& listName) {
        const fs::path pdf = m_data.WriteFile("in/f" + std::to_string(i) + ".pdf", TinyPdf());
        m_data.WriteFile("ZoVIRAzovezidEr/temp/" + listName,
                         shell_testing::ListFileLine(win32::DecodeUtf8(pdf.string())) + "\r\n");
    }

    // Starts `count` launches at once, the i-th naming words[i % size] and its own list file, and
    // waits for every launcher: each ends with 0.
    void LaunchAtOnce(int count, const std::vector<std::string>& words) {
        std::vector<std::vector<std::string>> launches;
        for (int i = 0; i < count; ++i) {
            const std::string name = "f" + std::to_string(i) + ".lst";
            WriteLaunchList(i, name);
            launches.push_back({words[i % words.size()], name});
        }
        std::vector<pid_t> pids;
        for (const auto& args : launches) pids.push_back(Spawn(args));
        for (pid_t& pid : pids) {
            ASSERT_GT(pid, 0);
            const std::optional<int> code = WaitExit(pid, 120);
            ASSERT_TRUE(code.has_value()) << "a later start did not end";
            EXPECT_EQ(*code, 0);
        }
    }

    // Files the pages took, by the log's "files loaded" lines, and the number of those loads.
    std::pair<int, int> Loaded() const {
        static const std::regex line("files loaded: module \\d+, (\\d+) taken of \\d+");
        const std::string text = ReadAll(m_log);
        int files = 0;
        int loads = 0;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
            files += std::stoi((*it)[1].str());
            ++loads;
        }
        return {files, loads};
    }

    // Waits until `count` files are loaded, agreeing to every question on the way; the most
    // dialogs of the program seen open at once, and the questions answered.
    std::pair<size_t, int> WaitLoadedAnswering(int count) {
        int questions = 0;
        size_t mostOpen = 0;
        WaitFor(
            [&] {
                if (Loaded().first >= count) return true;
                std::vector<Window> open;
                for (Window w : MappedTopLevels(m_display)) {
                    XWindowAttributes a{};
                    if (w != *m_main && XGetWindowAttributes(m_display, w, &a) != 0 && a.c_class == InputOutput &&
                        a.width > 20 && a.width < 900 && WindowPid(m_display, w) == m_started) {
                        open.push_back(w);
                    }
                }
                mostOpen = std::max(mostOpen, open.size());
                for (Window w : open) {
                    if (WindowTitle(m_display, w) != "提示" || !WaitPainted(w, 10)) continue;
                    XWindowAttributes a{};
                    XGetWindowAttributes(m_display, w, &a);
                    // "btn_ok", as in the close confirmation.
                    ClickAt(m_display, w, a.width - kShadow - 30 - 38, a.height - kShadow - 20 - 15);
                    ++questions;
                    WaitFor(
                        [&] {
                            const std::vector<Window> now = MappedTopLevels(m_display);
                            return std::find(now.begin(), now.end(), w) == now.end();
                        },
                        10);
                }
                return false;
            },
            180);
        return {mostOpen, questions};
    }

    // No list file is left in the temporary folder.
    void ExpectNoListLeft() {
        std::vector<std::string> unread;
        for (const auto& entry : fs::directory_iterator(m_temp)) unread.push_back(entry.path().filename());
        EXPECT_TRUE(unread.empty()) << unread.size() << " left, the first " << unread.front();
    }

    void RunBurst(int count, const std::vector<std::string>& words) {
        ASSERT_NO_FATAL_FAILURE(StartAtRest());
        ASSERT_NO_FATAL_FAILURE(LaunchAtOnce(count, words));
        const auto [mostOpen, questions] = WaitLoadedAnswering(count);
        EXPECT_EQ(Loaded().first, count) << ReadAll(m_log);
        EXPECT_LE(mostOpen, 1u) << "dialogs were stacked";
        // Every page change after the first load asks; one page never does.
        if (words.size() == 1) { EXPECT_EQ(questions, 0); }
        if (words.size() > 1) { EXPECT_GE(questions, 1); }
        ExpectNoListLeft();
    }

    fs::path m_log = m_runtime.path() / "stderr.txt";
    fs::path m_temp = m_data.path() / "ZoVIRAzovezidEr" / "temp";
    std::optional<Window> m_main;
};

TEST_F(ProgramBurstTest, EveryLaunchOfABurstLoadsItsFile) { RunBurst(20, {"compresspdf"}); }

TEST_F(ProgramBurstTest, EveryLaunchOfABurstNamingTwoPagesLoadsItsFile) { RunBurst(20, {"compresspdf", "pdf2image"}); }

// A hundred at once, more than the program once kept waiting: none is lost.
TEST_F(ProgramBurstTest, EveryLaunchOfAHundredAtOnceLoadsItsFile) { RunBurst(100, {"compresspdf"}); }

// A hundred launches while the close question is open wait for it; declined, they make one load.
TEST_F(ProgramBurstTest, AHundredLaunchesOverTheCloseQuestionMakeOneLoad) {
    ASSERT_NO_FATAL_FAILURE(StartAtRest());
    SendDelete(m_display, *m_main);
    const std::optional<Window> question = WaitBox(*m_main, 0, 0, 10);
    ASSERT_TRUE(question.has_value()) << "no close question";
    ASSERT_NO_FATAL_FAILURE(LaunchAtOnce(100, {"compresspdf"}));
    EXPECT_EQ(Loaded().second, 0) << "a load ran over the question";
    // Declined: the window manager's close of the question is its "no".
    SendDelete(m_display, *question);
    const auto [mostOpen, questions] = WaitLoadedAnswering(100);
    EXPECT_EQ(Loaded(), std::make_pair(100, 1)) << ReadAll(m_log);
    EXPECT_LE(mostOpen, 1u) << "dialogs were stacked";
    EXPECT_EQ(questions, 0);
    ExpectNoListLeft();
}

// A caller that writes its next list under the same name as soon as its launcher has ended, as
// a script that reuses one list file does, while the close question keeps the launches waiting:
// every list's file arrives once the question is declined.
TEST_F(ProgramBurstTest, AListNameReusedAfterEachLauncherEndsLosesNothing) {
    constexpr int kLaunches = 20;
    ASSERT_NO_FATAL_FAILURE(StartAtRest());
    SendDelete(m_display, *m_main);
    const std::optional<Window> question = WaitBox(*m_main, 0, 0, 10);
    ASSERT_TRUE(question.has_value()) << "no close question";
    for (int i = 0; i < kLaunches; ++i) {
        WriteLaunchList(i, "files.lst");
        const pid_t pid = Spawn({"compresspdf", "files.lst"});
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    SendDelete(m_display, *question);
    WaitLoadedAnswering(kLaunches);
    EXPECT_EQ(Loaded().first, kLaunches) << ReadAll(m_log);
    ExpectNoListLeft();
}

// A launcher that gave up on a stopped program took its list back, so what it said is what
// happened: once the program goes on, the old frame takes nothing, and the list the caller then
// writes under the same name goes to the page its own launch names.
TEST_F(ProgramBurstTest, ALaunchThatWasNotHandedOverIsNotTakenLater) {
    ASSERT_NO_FATAL_FAILURE(StartAtRest());
    const fs::path said = m_runtime.path() / "launcher.txt";
    ASSERT_EQ(::kill(m_pid, SIGSTOP), 0);
    // A thread inside a system call stops only when it leaves it: wait until every one has.
    const auto allStopped = [&] {
        std::error_code error;
        for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(m_pid) + "/task", error)) {
            const std::optional<std::string> stat =
                testing_support::ReadProcessFile(m_pid, "task/" + task.path().filename().string() + "/stat");
            const size_t close = stat ? stat->rfind(')') : std::string::npos;
            if (close == std::string::npos || close + 2 >= stat->size() || (*stat)[close + 2] != 'T') return false;
        }
        return !error;
    };
    ASSERT_TRUE(WaitFor(allStopped, 20)) << "the program did not stop";
    WriteLaunchList(0, "stop.lst");
    pid_t first = Spawn({"compresspdf", "stop.lst"}, {}, said);
    const std::optional<int> firstCode = WaitExit(first, 60);
    EXPECT_EQ(firstCode, std::optional<int>(3));
    EXPECT_NE(ReadAll(said).find("not handed over"), std::string::npos) << ReadAll(said);
    EXPECT_TRUE(fs::exists(m_temp / "stop.lst")) << "the list is not the caller's again";
    // The caller's next list, under the same name.
    WriteLaunchList(1, "stop.lst");
    ASSERT_EQ(::kill(m_pid, SIGCONT), 0);
    pid_t second = Spawn({"pdf2image", "stop.lst"});
    EXPECT_EQ(WaitExit(second, 60), std::optional<int>(0));
    WaitLoadedAnswering(1);
    const auto loadedOnItsPage = [&] {
        return ReadAll(m_log).find("files loaded: module 9, 1 taken of 1") != std::string::npos;
    };
    EXPECT_TRUE(WaitFor(loadedOnItsPage, 30)) << ReadAll(m_log);
    EXPECT_EQ(ReadAll(m_log).find("files loaded: module 4"), std::string::npos) << ReadAll(m_log);
    ExpectNoListLeft();
}

// Launches the program had taken when it was killed arrive on their page at the next start, and
// no list of them stays behind.
TEST_F(ProgramBurstTest, LaunchesTakenBeforeAKillArriveAtTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(StartAtRest());
    SendDelete(m_display, *m_main);
    ASSERT_TRUE(WaitBox(*m_main, 0, 0, 10).has_value()) << "no close question";
    ASSERT_NO_FATAL_FAILURE(LaunchAtOnce(5, {"pdf2image"}));
    ASSERT_EQ(::kill(m_pid, SIGKILL), 0);
    ASSERT_TRUE(WaitExit(30).has_value());
    size_t taken = 0;
    for (const auto& entry : fs::directory_iterator(m_temp)) {
        taken += entry.path().filename().string().rfind(".launch-", 0) == 0;
    }
    EXPECT_EQ(taken, 5u);

    ASSERT_NO_FATAL_FAILURE(StartAtRest());
    WaitLoadedAnswering(5);
    EXPECT_EQ(Loaded(), std::make_pair(5, 1)) << ReadAll(m_log);
    EXPECT_NE(ReadAll(m_log).find("files loaded: module 9, 5 taken of 5"), std::string::npos) << ReadAll(m_log);
    ExpectNoListLeft();
}

// A launch with no list to hand over (none of that name, a name outside the folder, the folder
// itself, a link, a FIFO) ends with the refusal status 3 and says why; nothing is touched.
TEST_F(ProgramBurstTest, ALaunchWithNoListToHandOverEndsWith3AndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(StartAtRest());
    WriteLaunchList(0, "target.lst");
    fs::create_symlink(m_temp / "target.lst", m_temp / "link.lst");
    ASSERT_EQ(::mkfifo((m_temp / "fifo.lst").c_str(), 0600), 0);
    const std::string kNames[] = {"missing.lst", "..", (m_temp / "target.lst").string(), ".", "link.lst", "fifo.lst"};
    for (const std::string& name : kNames) {
        const fs::path said = m_runtime.path() / "launcher.txt";
        pid_t launcher = Spawn({"compresspdf", name}, {}, said);
        EXPECT_EQ(WaitExit(launcher, 60), std::optional<int>(3)) << name;
        EXPECT_NE(ReadAll(said).find("nothing was handed over"), std::string::npos) << name << ": " << ReadAll(said);
    }
    EXPECT_TRUE(fs::is_symlink(m_temp / "link.lst"));
    EXPECT_TRUE(fs::is_fifo(m_temp / "fifo.lst"));
    EXPECT_TRUE(fs::is_regular_file(m_temp / "target.lst"));
    EXPECT_EQ(Loaded().second, 0) << ReadAll(m_log);
}

}  // namespace
