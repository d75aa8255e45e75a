// The real program and the signals of a session's end or a `kill`: SIGTERM in the middle of a
// PDF-to-images batch and SIGHUP over the close confirmation both end it as a confirmed close
// does, with no hidden page file, socket, held lock or scratch folder left. A SIGKILL leaves its
// hidden page files, and the next start removes them.

#include <sys/file.h>

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ListFileLine.h"
#include "PdfObjects.h"
#include "ProgramUnderTest.h"
#include "ScopedFd.h"
#include "TestOutput.h"
#include "Utf.h"

namespace {

using namespace program_testing;

constexpr int kShadow = 7;
constexpr int kPdfCardButtonX = kShadow + 40 + 2 * 226 + 103;
constexpr int kStartX = 1037, kStartY = 605;  // the batch's start button at the right panel's foot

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
        std::vector<std::string> args;
        if (withPdf) {
            const fs::path pdf = m_data.WriteFile("in/many.pdf", ManyPagePdf(2000));
            m_data.WriteFile("ZoVIRAzovezidEr/temp/launch.lst",
                             shell_testing::ListFileLine(win32::DecodeUtf8(pdf.string())) + "\r\n");
            args = {"pdf2image", "launch.lst"};
        }
        m_pid = Spawn(args, m_env, m_log);
        m_started = m_pid;
        ASSERT_GT(m_pid, 0);
        if (withPdf) {
            ASSERT_TRUE(WaitFor([&] { return (main = MainWindow()).has_value(); }, 30)) << "no main window: " << Log();
            // A click must not meet the splash.
            ASSERT_TRUE(WaitFor([&] { return SplashProcesses(m_runtime.path() / "rt").empty(); }, 10)) << "splash stays";
            return;
        }
        if (WaitForHomePage(main, kPdfCardButtonX) >= 0) return;
        if (main) Shot(m_display, *main).SavePng(testing_support::TestOutputPath("signal_no_home_page.png"));
        FAIL() << "no home page; the program is " << (ProcessAlive(m_pid) ? "running" : "gone") << "; its log:\n"
               << Log();
    }

    // Starts the batch of the listed PDF and waits for its first hidden page file.
    void RunBatchUntilHiddenFiles(Window main) {
        ASSERT_TRUE(WaitFor([&] { return Log().find("files loaded: module 9, 1 taken of 1") != std::string::npos; }, 60))
            << Log();
        ASSERT_TRUE(WaitPainted(main)) << "the page did not settle";
        ClickAt(m_display, main, kStartX, kStartY);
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
    EXPECT_FALSE(fs::exists(m_runtime.path() / "cache" / "PelloraRODiver" / "scratch" / std::to_string(killed)));
    EndWithSignal(SIGINT);
}

}  // namespace
