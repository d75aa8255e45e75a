/*
 * Checks which folder PrepareMissionOutputFolder makes and returns for a mission, and which
 * product sub-folders are gone once a run is over. The sub-folder choice is not an argument: it is
 * read from GlobalSetting, so the tests set it there and the fixture resets it around each test.
 * The later tests prepare folders for a table of sources and then end the run in two ways, by
 * RemoveEmptyMadeOutputFolders or by a SIGKILL followed by RemoveStaleScratch, and expect the same
 * folders to stay.
 */
#include "MissionOutputFolder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "GlobalSetting.h"
#include "ProcessScratch.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "Utf.h"

using testing_support::ScopedDataHome;
using testing_support::TempDir;

namespace {

namespace fs = std::filesystem;

class MissionOutputFolderTest : public ::testing::Test {
protected:
    // The settings are one process-wide instance: a doneCreatDir left true by one test would add a
    // sub-folder to the paths the next one expects.
    MissionOutputFolderTest() { GlobalSetting::ResetForTesting(); }
    ~MissionOutputFolderTest() override { GlobalSetting::ResetForTesting(); }

    std::wstring Dir(const std::string& relative = "") const {
        return win32::PathFromNative((m_dir.path() / relative).string());
    }

    // Members are built before the constructor body and destroyed after the destructor body, so
    // both resets run while the temporary data home is in force.
    ScopedDataHome m_home;
    TempDir m_dir;
};

}  // namespace

TEST_F(MissionOutputFolderTest, ChosenFolderOrSourceFolderWithOneSeparator) {
    // The source is never written: its folder is taken from the path text alone, so in/a b.pdf
    // gives in/ when the type is 0, whatever outputDir holds.
    const std::wstring source = Dir("in/a b.pdf");
    const struct {
        const char* what;
        std::wstring outputDir;
        int outputType;
        bool subFolder;
        std::wstring want;
    } kCases[] = {
        {"next to the source", Dir("elsewhere"), 0, false, Dir("in") + L"/"},
        {"custom without separator", Dir("out"), 1, false, Dir("out") + L"/"},
        {"custom with separator", Dir("out") + L"/", 1, false, Dir("out") + L"/"},
        {"any non-zero type is custom", Dir("out"), 7, false, Dir("out") + L"/"},
        {"custom, product sub-folder", Dir("deep/er/out"), 1, true, Dir("deep/er/out") + L"/PelloraRODiver/"},
        {"source, product sub-folder", Dir("out"), 0, true, Dir("in") + L"/PelloraRODiver/"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        GlobalSetting::Instance().doneCreatDir = c.subFolder;
        EXPECT_EQ(PrepareMissionOutputFolder(c.outputDir, c.outputType, source), c.want);
        // The folder must exist on return even where several levels were missing, as with
        // deep/er/out.
        EXPECT_TRUE(fs::is_directory(win32::PathToNative(c.want)));
    }
}

TEST_F(MissionOutputFolderTest, UnusableFoldersGiveNothing) {
    // One regular file blocks two rows: it stands where the folder should be, and it is a parent
    // in file/sub.
    m_dir.WriteFile("file", "in the way");
    const struct {
        const char* what;
        std::wstring outputDir;
        int outputType;
        std::wstring source;
    } kCases[] = {
        {"empty custom folder", L"", 1, Dir("a.pdf")},
        {"relative custom folder", L"out", 1, Dir("a.pdf")},
        {"source without folder", Dir("out"), 0, L"a.pdf"},
        {"file in the folder's place", Dir("file"), 1, Dir("a.pdf")},
        {"file on the way", Dir("file/sub"), 1, Dir("a.pdf")},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PrepareMissionOutputFolder(c.outputDir, c.outputType, c.source), L"");
    }
    // A relative folder has to be refused before anything is made, or it would turn up in the
    // directory the tests run from.
    EXPECT_FALSE(fs::exists(fs::current_path() / "out"));
    EXPECT_TRUE(fs::is_regular_file(m_dir.path() / "file"));
}

TEST_F(MissionOutputFolderTest, ProductSubFolderBlockedByAFile) {
    m_dir.WriteFile("out/PelloraRODiver", "");
    GlobalSetting::Instance().doneCreatDir = true;
    // The folder out itself could be used, yet the answer is empty: there is no falling back to
    // the folder without its sub-folder.
    EXPECT_EQ(PrepareMissionOutputFolder(Dir("out"), 1, Dir("a.pdf")), L"");
}

namespace {

// Product sub-folders a run makes beside its sources (or finds there), and whether each stays
// once the run is over: one that holds a file, or that was there before, stays.
const struct {
    const char* what;
    const char* source;
    bool written;
    bool stays;
} kSubFolderCases[] = {
    {"made and left empty", "empty/a.pdf", false, false},
    {"made and written into", "written/a.pdf", true, true},
    {"there before", "before/a.pdf", false, true},
};

class MadeSubFolderTest : public MissionOutputFolderTest {
protected:
    MadeSubFolderTest() {
        // Runs after the base constructor's reset, so the flag holds for the whole test.
        GlobalSetting::Instance().doneCreatDir = true;
        // Made without PrepareMissionOutputFolder. It is as empty as the one below empty/, so only
        // who made it tells the two apart.
        fs::create_directories(m_dir.path() / "before" / "PelloraRODiver");
    }
    // Prepares each case's folder as a mission does, and writes into those that get a file.
    bool RunIntoEach() const {
        for (const auto& c : kSubFolderCases) {
            // Reports failure by its result and not by an assertion, because the forked child runs
            // this too and a failure recorded there would not reach the parent.
            if (PrepareMissionOutputFolder(L"", 0, Dir(c.source)).empty()) return false;
            if (c.written) m_dir.WriteFile((fs::path(c.source).parent_path() / "PelloraRODiver" / "a.png").string(), "png");
        }
        return true;
    }
    void ExpectWhatStays() const {
        for (const auto& c : kSubFolderCases) {
            SCOPED_TRACE(c.what);
            const fs::path folder = m_dir.path() / fs::path(c.source).parent_path();
            EXPECT_EQ(fs::exists(folder / "PelloraRODiver"), c.stays);
            // The folders empty and written come into being only through the preparation, and
            // still only the sub-folder may be removed.
            EXPECT_TRUE(fs::is_directory(folder));
        }
    }
};

}  // namespace

// The run's end takes away the product sub-folders the run made and left empty; the folder
// above stays.
TEST_F(MadeSubFolderTest, TheRunsEndRemovesOnlyTheEmptySubFoldersItMade) {
    ASSERT_TRUE(RunIntoEach());
    RemoveEmptyMadeOutputFolders();
    ExpectWhatStays();
}

// A kill skips the run's end: the next start takes away the product sub-folders the killed run
// made and left empty, on the same terms.
TEST_F(MadeSubFolderTest, AKilledRunsEmptySubFoldersGoAtTheNextStart) {
    // Set before the fork, so that the child and the clean-up in the parent use the same cache
    // folder.
    const testing_support::ScopedEnv cache("XDG_CACHE_HOME", (m_dir.path() / "cache").string());
    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        // A normal exit makes the WIFSIGNALED check in the parent fail, and _exit keeps the child
        // from returning into the test runner.
        if (!RunIntoEach()) _exit(1);
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    ASSERT_TRUE(WIFSIGNALED(status));
    // Without this the test would also pass if the child had never made the folder.
    ASSERT_TRUE(fs::is_directory(m_dir.path() / "empty" / "PelloraRODiver"));

    win32::RemoveStaleScratch();
    ExpectWhatStays();
}
