#include "PendingOutput.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "KillAtStep.h"
#include "ProcessScratch.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "TextConvert.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

void Write(const std::wstring& path, const std::string& bytes) {
    std::ofstream(ToUtf8(path), std::ios::binary) << bytes;
}

// Until the commit nothing stands under the final name, only a hidden file beside it that
// keeps the extension; the commit moves it, the mode is 0666 less the umask.
TEST(PendingOutputTest, WritesHiddenThenCommitsUnderFinalName) {
    TempDir dir;
    const mode_t old = ::umask(022);
    PendingOutput out;
    ASSERT_TRUE(out.Begin(dir.Wide(), L"报告", L"pdf"));
    ::umask(old);
    EXPECT_EQ(out.FinalPath(), dir.Wide(true) + L"报告.pdf");
    const fs::path temp = ToUtf8(out.TempPath());
    EXPECT_EQ(temp.parent_path(), dir.path());
    EXPECT_EQ(temp.filename().string()[0], '.');
    EXPECT_EQ(temp.extension(), ".pdf");
    EXPECT_FALSE(fs::exists(ToUtf8(out.FinalPath())));
    // Engines and their children that ask the kernel where they write are told the hidden name.
    EXPECT_EQ(fs::read_symlink(ToUtf8(out.WritePath())), temp);
    Write(out.TempPath(), "%PDF-1.7 result");

    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"报告.pdf"});
    EXPECT_EQ(TempDir::ReadFile(ToUtf8(out.FinalPath())), "%PDF-1.7 result");
    struct stat st {};
    ASSERT_EQ(::stat(ToUtf8(out.FinalPath()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// Someone who may write into the folder moves the hidden file away and puts a link, or a file
// of their own, under its name: the engine still writes into the file Begin made, and the
// commit gives the final name to that file and nothing else; what they put there stays theirs.
TEST(PendingOutputTest, TheCommitNamesTheFileTheEngineWroteWhateverTheHiddenNameHolds) {
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link" : "a file of theirs");
        TempDir dir;
        const fs::path precious = dir.WriteFile("precious.txt", "the user's own");
        const fs::path folder = dir.path() / "out";
        fs::create_directory(folder);
        PendingOutput out;
        ASSERT_TRUE(out.Begin(FromUtf8(folder.string()), L"doc", L"pdf"));
        const fs::path hidden = ToUtf8(out.TempPath());
        fs::rename(hidden, folder / ".moved");
        if (link) {
            fs::create_symlink(precious, hidden);
        } else {
            Write(FromUtf8(hidden.string()), "theirs");
        }
        // As an engine opens its output: by the path it was given, truncating.
        Write(out.WritePath(), "%PDF-1.7 ours");
        ASSERT_TRUE(out.Commit());
        EXPECT_EQ(TempDir::ReadFile(precious), "the user's own");
        EXPECT_FALSE(fs::is_symlink(folder / "doc.pdf"));
        EXPECT_EQ(TempDir::ReadFile(folder / "doc.pdf"), "%PDF-1.7 ours");
        EXPECT_EQ(fs::is_symlink(hidden), link);
        if (!link) { EXPECT_EQ(TempDir::ReadFile(hidden), "theirs"); }
    }
}

// Outputs that wait for their names together (a PDF's pictures) let their descriptors go once
// written: many more than the process may hold open at once still commit, and a sealed hidden
// name that was swapped meanwhile publishes nothing.
TEST(PendingOutputTest, SealedOutputsHoldNoDescriptorAndCommitOnlyTheirOwnFile) {
    TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit few{64, 64};
        bool ok = ::setrlimit(RLIMIT_NOFILE, &few) == 0;
        std::vector<std::unique_ptr<PendingOutput>> outputs;
        for (int i = 0; ok && i < 200; ++i) {
            outputs.push_back(std::make_unique<PendingOutput>());
            ok = outputs.back()->Begin(dir.Wide(), std::to_wstring(i), L"png");
            if (ok) Write(outputs.back()->WritePath(), std::to_string(i));
            if (ok) outputs.back()->Seal();
        }
        for (auto& output : outputs) ok = ok && output->Commit();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(Names(dir.path()).size(), 200u);
    EXPECT_EQ(TempDir::ReadFile(dir.path() / "199.png"), "199");

    TempDir other;
    const fs::path precious = other.WriteFile("precious.txt", "the user's own");
    PendingOutput out;
    ASSERT_TRUE(out.Begin(other.Wide(), L"page", L"png"));
    Write(out.WritePath(), "ours");
    out.Seal();
    const fs::path hidden = ToUtf8(out.TempPath());
    fs::rename(hidden, other.path() / ".moved");
    fs::create_symlink(precious, hidden);
    EXPECT_FALSE(out.Commit());
    EXPECT_FALSE(fs::exists(other.path() / "page.png"));
    EXPECT_TRUE(fs::is_symlink(hidden));
    EXPECT_EQ(TempDir::ReadFile(precious), "the user's own");
}

// The hidden names' random parts for the scope: `tags` in turn, the last one again and again.
class ScopedTempTags {
public:
    explicit ScopedTempTags(std::vector<std::wstring> tags) {
        s_tags = std::move(tags);
        s_next = 0;
        PendingOutput::SetTempTagSource([] { return s_tags[std::min(s_next++, s_tags.size() - 1)]; });
    }
    ~ScopedTempTags() { PendingOutput::SetTempTagSource(nullptr); }
    ScopedTempTags(const ScopedTempTags&) = delete;
    ScopedTempTags& operator=(const ScopedTempTags&) = delete;

private:
    static inline std::vector<std::wstring> s_tags;
    static inline size_t s_next = 0;
};

// A file, or a link to one, that someone put under the hidden name before the run is neither
// opened nor truncated: the run takes the next name, or fails when every one it tries is taken.
TEST(PendingOutputTest, AFileOrLinkAlreadyUnderTheHiddenNameIsLeftAlone) {
    for (const bool link : {false, true}) {
        for (const bool everyNameTaken : {false, true}) {
            SCOPED_TRACE(testing::Message() << (link ? "a link" : "a file of theirs")
                                            << (everyNameTaken ? ", every name taken" : ""));
            TempDir dir;
            const fs::path precious = dir.WriteFile("precious.txt", "the user's own");
            const fs::path taken = dir.path() / ".doc.TAKEN000.pdf";
            if (link) {
                fs::create_symlink(precious, taken);
            } else {
                Write(FromUtf8(taken.string()), "theirs");
            }
            const ScopedTempTags tags(everyNameTaken ? std::vector<std::wstring>{L"TAKEN000"}
                                                     : std::vector<std::wstring>{L"TAKEN000", L"FREE0000"});
            PendingOutput out;
            if (everyNameTaken) {
                EXPECT_FALSE(out.Begin(dir.Wide(), L"doc", L"pdf"));
                EXPECT_EQ(errno, EEXIST);
                EXPECT_FALSE(out.IsPending());
            } else {
                ASSERT_TRUE(out.Begin(dir.Wide(), L"doc", L"pdf"));
                EXPECT_EQ(out.TempPath(), dir.Wide(true) + L".doc.FREE0000.pdf");
                Write(out.WritePath(), "ours");
                ASSERT_TRUE(out.Commit());
                EXPECT_EQ(TempDir::ReadFile(dir.path() / "doc.pdf"), "ours");
            }
            EXPECT_EQ(fs::is_symlink(taken), link);
            EXPECT_EQ(TempDir::ReadFile(taken), link ? "the user's own" : "theirs");
            EXPECT_EQ(TempDir::ReadFile(precious), "the user's own");
        }
    }
}

TEST(PendingOutputTest, AbandonedRunLeavesNothing) {
    TempDir dir;
    {
        PendingOutput out;
        ASSERT_TRUE(out.Begin(dir.Wide(), L"a", L"mp4"));
        Write(out.TempPath(), "half a file");
    }
    EXPECT_TRUE(Names(dir.path()).empty());
    PendingOutput again;
    ASSERT_TRUE(again.Begin(dir.Wide(), L"a", L"mp4"));
    EXPECT_EQ(again.FinalPath(), dir.Wide(true) + L"a.mp4");  // the claim was given back
}

// Two runs at once never get one name, whether the other holds it on disk or only claims it;
// both numberings are kept.
TEST(PendingOutputTest, ClaimedAndExistingNamesAreSkipped) {
    TempDir dir;
    dir.WriteFile("a.pdf", "old");
    dir.WriteFile("p.jpg", "old");
    PendingOutput first, second, third, fourth;
    ASSERT_TRUE(first.Begin(dir.Wide(), L"a", L"pdf"));
    ASSERT_TRUE(second.Begin(dir.Wide(), L"a", L"pdf"));
    ASSERT_TRUE(third.BeginAt(dir.Wide(true) + L"p.jpg"));
    ASSERT_TRUE(fourth.BeginAt(dir.Wide(true) + L"p.jpg"));
    EXPECT_EQ(first.FinalPath(), dir.Wide(true) + L"a(1).pdf");
    EXPECT_EQ(second.FinalPath(), dir.Wide(true) + L"a(2).pdf");
    EXPECT_EQ(third.FinalPath(), dir.Wide(true) + L"p_0.jpg");
    EXPECT_EQ(fourth.FinalPath(), dir.Wide(true) + L"p_1.jpg");
}

// Another program that takes the name before the commit keeps its file; ours moves on.
TEST(PendingOutputTest, CommitNeverReplacesAFileThatAppeared) {
    TempDir dir;
    PendingOutput out;
    ASSERT_TRUE(out.Begin(dir.Wide(), L"v", L"mp4"));
    Write(out.TempPath(), "ours");
    dir.WriteFile("v.mp4", "theirs");
    ASSERT_TRUE(out.Commit());
    EXPECT_EQ(out.FinalPath(), dir.Wide(true) + L"v(1).mp4");
    EXPECT_EQ(TempDir::ReadFile(dir.path() / "v.mp4"), "theirs");
    EXPECT_EQ(TempDir::ReadFile(dir.path() / "v(1).mp4"), "ours");
}

TEST(PendingOutputTest, RefusesWhatCannotHoldAnOutput) {
    TempDir dir;
    dir.WriteFile("file", "x");
    PendingOutput out;
    EXPECT_FALSE(out.Begin(L"", L"a", L"pdf"));
    EXPECT_FALSE(out.Begin(dir.Wide(true) + L"file", L"a", L"pdf"));  // a file where the folder should be
    EXPECT_FALSE(out.Begin(dir.Wide(true) + L"missing", L"a", L"pdf"));
    EXPECT_FALSE(out.Begin(dir.Wide(), std::wstring(300, L'x'), L"pdf"));
    EXPECT_FALSE(out.IsPending());
    EXPECT_FALSE(out.Commit());
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"file"});
}

// A run killed before its commit leaves its hidden file; the next start's clean-up of the dead
// process's scratch folder takes it, and leaves the committed output and the user's own files.
TEST(PendingOutputTest, HiddenFileOfAKilledRunGoesAtTheNextStart) {
    TempDir cache;
    const testing_support::ScopedEnv env("XDG_CACHE_HOME", cache.path().string());
    TempDir dir;
    Write(dir.Wide(true) + L".notes.txt", "the user's");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        PendingOutput done;
        PendingOutput running;
        const bool begun = done.Begin(dir.Wide(), L"done", L"pdf") && done.Commit() &&
                           running.Begin(dir.Wide(), L"running", L"pdf");
        const char byte = begun ? '1' : '0';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        _exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(killed, SIGKILL);
    ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
    ASSERT_EQ(byte, '1');
    ASSERT_EQ(Names(dir.path()).size(), 3u);  // the commit, the hidden file and the user's

    win32::RemoveStaleScratch();
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{".notes.txt", "done.pdf"}));
}

// A run killed at each step of making its hidden file, the first of its process (which also
// makes the scratch folder), leaves nothing once the next start has cleaned up.
TEST(PendingOutputTest, AKillAtAnyStepOfMakingTheHiddenFileLeavesNothingAfterTheNextStart) {
    for (const char* step : {"file listed", "file named"}) {
        SCOPED_TRACE(step);
        TempDir cache;
        const testing_support::ScopedEnv env("XDG_CACHE_HOME", cache.path().string());
        TempDir dir;
        const pid_t killed = ::fork();
        ASSERT_GE(killed, 0);
        if (killed == 0) {
            testing_support::KillAtListingStep(step);
            PendingOutput running;
            (void)running.Begin(dir.Wide(), L"running", L"pdf");
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(killed, &status, 0), killed);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the step was never reached";

        win32::RemoveStaleScratch();
        EXPECT_EQ(Names(dir.path()), std::set<std::string>{});
        EXPECT_EQ(Names(win32::ScratchRoot()), std::set<std::string>{});
    }
}

}  // namespace
