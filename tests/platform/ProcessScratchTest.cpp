#include "ProcessScratch.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "ScopedEnv.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;

class ProcessScratchTest : public ::testing::Test {
protected:
    void TearDown() override { win32::RemoveProcessScratch(); }

    TempDir m_cache;
    ScopedEnv m_env{"XDG_CACHE_HOME", m_cache.path().string()};
};

TEST_F(ProcessScratchTest, OwnFolderIsNamedByPidPrivateAndGoesAway) {
    const std::string dir = win32::ProcessScratchDir();
    ASSERT_EQ(dir, m_cache.path().string() + "/PelloraRODiver/scratch/" + std::to_string(::getpid()));
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::create_directories(dir + "/gs-1/sub");
    { std::FILE* f = std::fopen((dir + "/gs-1/sub/page.tmp").c_str(), "w"); ASSERT_NE(f, nullptr); std::fclose(f); }

    win32::RemoveProcessScratch();
    EXPECT_FALSE(fs::exists(dir));
    // Used again, it is made anew.
    EXPECT_EQ(win32::ProcessScratchDir(), dir);
    EXPECT_TRUE(fs::is_directory(dir));
}

// A killed process leaves its folder; the next start removes it, but never the folder of a
// process that still runs, whatever its pid.
TEST_F(ProcessScratchTest, StaleFoldersGoLiveOnesStay) {
    ASSERT_FALSE(win32::ProcessScratchDir().empty());
    const fs::path root = win32::ScratchRoot();

    int ready[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    const pid_t live = ::fork();
    ASSERT_GE(live, 0);
    if (live == 0) {
        // A second program: it makes its own folder and waits to be killed.
        const bool made = !win32::ProcessScratchDir().empty();
        const char byte = made ? '1' : '0';
        (void)::write(ready[1], &byte, 1);
        ::pause();
        _exit(0);
    }
    ::close(ready[1]);
    struct KillOnExit {
        pid_t pid;
        ~KillOnExit() {
            if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
        }
    } liveGuard{live};
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(byte, '1');

    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        if (win32::ProcessScratchDir().empty()) _exit(1);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_TRUE(fs::is_directory(root / std::to_string(killed)));
    fs::create_directories(root / "12345678" / "no-lock-inside");

    EXPECT_EQ(win32::RemoveStaleScratch(), 2);
    EXPECT_FALSE(fs::exists(root / std::to_string(killed)));
    EXPECT_FALSE(fs::exists(root / "12345678"));
    EXPECT_TRUE(fs::is_directory(root / std::to_string(live)));
    EXPECT_TRUE(fs::is_directory(win32::ProcessScratchDir()));

    ::kill(live, SIGKILL);
    ASSERT_EQ(::waitpid(live, &status, 0), live);
    liveGuard.pid = 0;
    EXPECT_EQ(win32::RemoveStaleScratch(), 1);
}

// A process killed in mid-run: what it listed as hidden outputs goes with its folder at the next
// start, but only regular files at absolute paths with one of our hidden names.
TEST_F(ProcessScratchTest, StaleFolderTakesItsListedHiddenOutputsAlong) {
    TempDir out;
    const fs::path listed[] = {
        out.WriteFile(".report.a1B2c3D4.pdf", "x"),                // a page's output
        out.WriteFile("..report.a1B2c3D4.jpg.Q1w2E3r4T5y6", "x"),  // the image layer's, for that output
        out.WriteFile(".img2pdf-0123456789abcdef.tmp", "x"),       // the script's
        out.WriteFile(".noextension.zZ9yY8xX", "x"),
        out.WriteFile("sub/.back\\slash.a1B2c3D4.png", "x"),
        out.WriteFile(".line\nbreak.a1B2c3D4.png", "x"),
    };
    const fs::path kept[] = {
        out.WriteFile("report.pdf", "x"),                  // not a hidden name
        out.WriteFile(".report.pdf", "x"),                 // hidden, but not one of ours
        out.WriteFile(".img2pdf-0123456789ABCDEF.tmp", "x"),
        out.WriteFile(".unlisted.a1B2c3D4.pdf", "x"),     // ours, but not listed
        out.WriteFile(".cut.a1B2c3D4.pdf", "x"),          // listed on a line the kill cut short
    };
    fs::create_directory(out.path() / ".folder.a1B2c3D4.pdf");
    fs::create_symlink(out.path() / "report.pdf", out.path() / ".link.a1B2c3D4.pdf");

    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        win32::RecordHiddenOutput(win32::ProcessScratchDir() + "/.work.a1B2c3D4.png");  // goes with the folder
        for (const fs::path& p : listed) win32::RecordHiddenOutput(p.string());
        for (const fs::path& p : {kept[0], kept[1], kept[2]}) win32::RecordHiddenOutput(p.string());
        win32::RecordHiddenOutput((out.path() / ".folder.a1B2c3D4.pdf").string());
        win32::RecordHiddenOutput((out.path() / ".link.a1B2c3D4.pdf").string());
        win32::RecordHiddenOutput(".relative.a1B2c3D4.pdf");
        win32::RecordHiddenOutput((out.path() / ".gone.a1B2c3D4.pdf").string());
        const std::string cut = (out.path() / ".cut.a1B2c3D4.pdf").string();
        const int fd = ::open((win32::ProcessScratchDir() + "/" + win32::kHiddenOutputList).c_str(),
                              O_WRONLY | O_APPEND);
        if (fd < 0 || ::write(fd, cut.data(), cut.size()) != static_cast<ssize_t>(cut.size())) _exit(1);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
    for (const fs::path& p : listed) ASSERT_TRUE(fs::exists(p)) << p;
    std::ifstream list(fs::path(win32::ScratchRoot()) / std::to_string(killed) / win32::kHiddenOutputList);
    const std::string lines((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
    EXPECT_EQ(lines.find("/.work."), std::string::npos) << "a path in the scratch folder is not listed";

    EXPECT_EQ(win32::RemoveStaleScratch(), 1);
    for (const fs::path& p : listed) EXPECT_FALSE(fs::exists(p)) << p;
    for (const fs::path& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_TRUE(fs::is_directory(out.path() / ".folder.a1B2c3D4.pdf"));
    EXPECT_TRUE(fs::is_symlink(out.path() / ".link.a1B2c3D4.pdf"));
    EXPECT_TRUE(fs::exists(out.path() / "report.pdf"));
}

TEST(HiddenOutputNameTest, KnowsOurHiddenNamesOnly) {
    const struct {
        const char* name;
        bool ours;
    } kCases[] = {
        {".report.a1B2c3D4.pdf", true},
        {".my.report.v2.a1B2c3D4.pdf", true},  // dots in the title
        {".report.a1B2c3D4", true},            // no extension
        {"..a1B2c3D4.pdf", true},              // empty title
        {"..report.a1B2c3D4.jpg.Q1w2E3r4T5y6", true},
        {".img2pdf-0123456789abcdef.tmp", true},
        {"report.a1B2c3D4.pdf", false},        // not hidden
        {".report.pdf", false},
        {".a1B2c3D4", false},
        {".report.a1B2c3D.pdf", false},        // seven
        {".report.a1B2-3D4.pdf", false},
        {".report.a1B2c3D4.averyveryverylongext", false},
        {".img2pdf-0123456789abcdeg.tmp", false},
        {".img2pdf-0123456789abcdef.txt", false},
        {".", false},
        {"..", false},
        {"", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(win32::IsHiddenOutputName(c.name), c.ours);
    }
}

TEST_F(ProcessScratchTest, RemoveTreeNeverFollowsLinks) {
    TempDir outside;
    const fs::path keep = outside.WriteFile("keep.txt", "x");
    const fs::path tree = m_cache.path() / "tree";
    fs::create_directories(tree / "a");
    fs::create_directory_symlink(outside.path(), tree / "a" / "link");
    EXPECT_TRUE(win32::RemoveTree(tree.string()));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(fs::exists(keep));
    EXPECT_FALSE(win32::RemoveTree("/"));
}

}  // namespace
