#include "NoReplaceRename.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "KillAtStep.h"
#include "NoReplaceRenameSwitch.h"
#include "ProcessScratch.h"
#include "ScopedEnv.h"
#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

// Both ways: with the kernel's RENAME_NOREPLACE and as on a file system without it.
class NoReplaceRenameTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        if (GetParam()) m_unsupported.emplace();
    }

    std::optional<testing_support::NoReplaceRenameUnsupported> m_unsupported;
};

TEST_P(NoReplaceRenameTest, MovesToAFreeNameAndNeverOverAnything) {
    TempDir dir;
    const fs::path d = dir.path();
    const struct {
        const char* name;
        bool folder;     // the entry moved is a folder
        const char* at;  // what stands under the new name: nothing, "file", "folder", "link"
        bool moved;
    } kCases[] = {
        {"a file to a free name", false, nullptr, true},
        {"a folder to a free name", true, nullptr, true},
        {"a file onto a file", false, "file", false},
        {"a file onto an empty folder", false, "folder", false},
        {"a folder onto an empty folder", true, "folder", false},
        {"a file onto a dangling link", false, "link", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(d / "from");
        fs::remove_all(d / "to");
        if (c.folder) {
            fs::create_directory(d / "from");
        } else {
            dir.WriteFile("from", "ours");
        }
        const std::string at = c.at ? c.at : "";
        if (at == "file") dir.WriteFile("to", "theirs");
        if (at == "folder") fs::create_directory(d / "to");
        if (at == "link") fs::create_symlink(d / "nowhere", d / "to");
        errno = 0;
        EXPECT_EQ(win32::RenameNoReplace(AT_FDCWD, (d / "from").c_str(), AT_FDCWD, (d / "to").c_str()), c.moved);
        if (!c.moved) {
            EXPECT_EQ(errno, EEXIST);
        }
        EXPECT_EQ(fs::exists(fs::symlink_status(d / "from")), !c.moved);
        const std::string kept = at == "file" ? "theirs" : c.moved && !c.folder ? "ours" : "";
        if (!kept.empty()) {
            EXPECT_EQ(TempDir::ReadFile(d / "to"), kept);
        }
        EXPECT_EQ(fs::is_symlink(d / "to"), at == "link");
    }
}

// Many movers race for one name: exactly one wins, and every other keeps its file.
TEST_P(NoReplaceRenameTest, OfManyMoversToOneNameOneWinsAndTheOthersKeepTheirs) {
    TempDir dir;
    constexpr int kMovers = 8;
    for (int round = 0; round < 20; ++round) {
        fs::remove(dir.path() / "to");
        for (int i = 0; i < kMovers; ++i) dir.WriteFile("from" + std::to_string(i), std::to_string(i));
        std::atomic<int> wins{0};
        std::vector<std::thread> movers;
        for (int i = 0; i < kMovers; ++i) {
            movers.emplace_back([&, i] {
                const fs::path from = dir.path() / ("from" + std::to_string(i));
                if (win32::RenameNoReplace(AT_FDCWD, from.c_str(), AT_FDCWD, (dir.path() / "to").c_str())) ++wins;
            });
        }
        for (std::thread& t : movers) t.join();
        ASSERT_EQ(wins, 1);
        int kept = 0;
        for (int i = 0; i < kMovers; ++i) kept += fs::exists(dir.path() / ("from" + std::to_string(i))) ? 1 : 0;
        ASSERT_EQ(kept, kMovers - 1);
        ASSERT_FALSE(TempDir::ReadFile(dir.path() / "to").empty());
    }
}

// Without RENAME_NOREPLACE the new name is claimed by an empty entry first. Runs the move in a
// child killed once `step` is done, or, without one, right after the move.
void MoveKilledAt(const fs::path& from, const fs::path& to, const char* step) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const testing_support::NoReplaceRenameUnsupported unsupported;
        if (step != nullptr) testing_support::KillAtListingStep(step);
        (void)win32::RenameNoReplace(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str());
        // No normal end: the scratch folder and its records stay for the next start.
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    if (step != nullptr) {
        ASSERT_TRUE(fs::exists(fs::symlink_status(from))) << "the kill came after the move";
    }
}

class NoReplaceRenameClaimTest : public ::testing::Test {
protected:
    void SetUp() override { fs::permissions(m_runtime.path(), fs::perms::owner_all); }

    void MakeSource(bool folder) {
        fs::remove_all(m_dir.path() / "from");
        fs::remove_all(m_dir.path() / "to");
        if (folder) {
            fs::create_directories(m_dir.path() / "from" / "inside");
        } else {
            m_dir.WriteFile("from", "ours");
        }
    }

    TempDir m_cache, m_runtime, m_dir;
    const testing_support::ScopedEnv m_cacheHome{"XDG_CACHE_HOME", m_cache.path().string()};
    const testing_support::ScopedEnv m_runtimeDir{"XDG_RUNTIME_DIR", m_runtime.path().string()};
};

// A kill after the claim is made, whether or not its identity was listed yet, leaves nothing
// under the name after the next start; a name that got what was renamed over the claim keeps it.
TEST_F(NoReplaceRenameClaimTest, AKillAfterTheClaimLeavesNothingUnderTheNameAfterTheNextStart) {
    const fs::path d = m_dir.path();
    for (const bool folder : {false, true}) {
        for (const char* step : {"claim made", "name claimed", static_cast<const char*>(nullptr)}) {
            SCOPED_TRACE(std::string(folder ? "a folder" : "a file") + ", killed at " + (step ? step : "the end"));
            MakeSource(folder);
            ASSERT_NO_FATAL_FAILURE(MoveKilledAt(d / "from", d / "to", step));
            (void)win32::RemoveStaleScratch();
            const bool renamed = step == nullptr;
            EXPECT_EQ(fs::exists(fs::symlink_status(d / "to")), renamed);
            EXPECT_EQ(fs::exists(fs::symlink_status(d / "from")), !renamed);
            if (renamed) {
                EXPECT_TRUE(folder ? fs::is_directory(d / "to" / "inside") : TempDir::ReadFile(d / "to") == "ours");
            }
        }
    }
}

// What stands under the name and was not the killed process's claim stays: empty as a claim is,
// what its time shows was there before the attempt or made after it, and what was there first
// so that no claim was made; and within the attempt's seconds, what is not empty.
TEST_F(NoReplaceRenameClaimTest, AnEntryTheProcessDidNotMakeStaysUnderTheName) {
    using std::chrono::minutes;
    const fs::path d = m_dir.path();
    const struct {
        const char* name;
        const char* killedAt;  // none: once the move failed
        std::optional<minutes> before, after;  // when an entry is made there, by its time
        bool filled = false;                   // the entry holds something: bytes, or a file
    } kCases[] = {
        {"there an hour before the attempt", "claim listed", minutes(-60), std::nullopt},
        {"made a minute after the attempt", "claim listed", std::nullopt, minutes(1)},
        {"there first, as the attempt began", nullptr, minutes(0), std::nullopt},
        {"not empty, put there within the attempt's seconds", "claim made", std::nullopt, minutes(0), true},
    };
    for (const bool folder : {false, true}) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(folder ? "a folder " : "a file ") + c.name);
            const auto make = [folder, &d, &c](minutes shift) {
                if (folder) {
                    fs::create_directory(d / "to");
                    if (c.filled) std::ofstream(d / "to" / "inside") << "theirs";
                } else {
                    std::ofstream(d / "to") << (c.filled ? "theirs" : "");
                }
                fs::last_write_time(d / "to", fs::file_time_type::clock::now() + shift);
            };
            MakeSource(folder);
            if (c.before) make(*c.before);
            ASSERT_NO_FATAL_FAILURE(MoveKilledAt(d / "from", d / "to", c.killedAt));
            if (c.after) make(*c.after);
            (void)win32::RemoveStaleScratch();
            EXPECT_TRUE(fs::exists(fs::symlink_status(d / "to")));
            EXPECT_TRUE(fs::exists(fs::symlink_status(d / "from")));
        }
    }
}

// A process whose claim line could not be written where its attempt line was moves its records
// to the runtime folder: the attempt is settled there, and an empty file renamed over the claim
// keeps its name.
TEST_F(NoReplaceRenameClaimTest, AClaimListedAfterItsRecordsMovedIsSettled) {
    const fs::path d = m_dir.path();
    m_dir.WriteFile("from", "");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const testing_support::NoReplaceRenameUnsupported unsupported;
        // A folder where the claim list should be: its line goes to the runtime folder.
        const std::string first = win32::ProcessScratchDir();
        if (::mkdir((first + "/" + win32::kClaimList).c_str(), 0700) != 0) _exit(1);
        if (!win32::RenameNoReplace(AT_FDCWD, (d / "from").c_str(), AT_FDCWD, (d / "to").c_str())) _exit(2);
        if (win32::ProcessScratchDir() == first) _exit(3);
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(win32::RemoveStaleScratch(), 2);
    EXPECT_TRUE(fs::exists(fs::symlink_status(d / "to")));
}

INSTANTIATE_TEST_SUITE_P(Both, NoReplaceRenameTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithoutKernelSupport") : std::string("WithKernelSupport");
                         });

}  // namespace
