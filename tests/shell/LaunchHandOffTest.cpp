// A later launch of the real program against a listening first instance (here a bare server on
// the runtime folder's socket): it hands its arguments over and ends, and the executable it runs
// loads none of the toolkit's or the engines' libraries, so the hand-off costs little. A first
// launch starts the full program beside it with the user's own environment.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <optional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProgram.h"
#include "HandOffServer.h"
#include "ListFile.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "Utf.h"

namespace {

using Frames = std::vector<std::vector<std::wstring>>;

TEST(LaunchHandOffTest, ALaterLaunchHandsItsArgumentsToTheListenerAndEnds) {
    testing_support::TempDir runtime;
    testing_support::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path().string());
    std::mutex mutex;
    std::condition_variable changed;
    Frames frames;
    CHandOffServer server(HandOffSocketPath(), [&](std::vector<std::wstring> arguments) {
        std::lock_guard<std::mutex> lock(mutex);
        const bool refused = arguments.size() == 2 && arguments[1] == L"refused.lst";
        frames.push_back(std::move(arguments));
        changed.notify_all();
        return refused ? kHandOffRefusedBusy : kHandOffTaken;
    });
    ASSERT_TRUE(server.Start());

    EXPECT_EQ(testing_support::RunProgram({PELLORA_PROGRAM, "compresspdf", "列表 1.lst"}), 0);
    EXPECT_EQ(testing_support::RunProgram({PELLORA_PROGRAM}), 0);
    // A refused launch ends with its documented status, 3, having said why.
    EXPECT_EQ(testing_support::RunProgram({PELLORA_PROGRAM, "compresspdf", "refused.lst"}), 3);
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return frames.size() >= 3; });
    EXPECT_EQ(frames, (Frames{{L"compresspdf", L"列表 1.lst"}, {L""}, {L"compresspdf", L"refused.lst"}}));
}

TEST(LaunchHandOffTest, TheLaunchedExecutableNeedsNoToolkitOrEngineLibrary) {
    std::string dynamic;
    ASSERT_EQ(testing_support::RunProgramCapture({"readelf", "-d", PELLORA_PROGRAM}, dynamic), 0);
    std::vector<std::string> needed;
    std::istringstream lines(dynamic);
    for (std::string line; std::getline(lines, line);) {
        const size_t open = line.find("(NEEDED)") != std::string::npos ? line.find('[') : std::string::npos;
        if (open != std::string::npos) needed.push_back(line.substr(open + 1, line.find(']', open) - open - 1));
    }
    ASSERT_FALSE(needed.empty()) << dynamic;
    std::vector<std::string> heavyOnes;
    for (const std::string& library : needed) {
        for (const char* heavy : {"gtk", "gdk", "glib", "webkit", "avcodec", "avformat", "Magick", "poppler", "gs.so",
                                  "cairo", "X11", "curl"}) {
            if (library.find(heavy) != std::string::npos) heavyOnes.push_back(library);
        }
    }
    EXPECT_EQ(heavyOnes, std::vector<std::string>{});
}

// A copy of the launcher beside a stand-in for the full program that prints the allocator
// settings it was given (what everything it starts inherits: the engines' workers, the desktop
// opener, a browser) and its arguments: the user's own, unchanged, or none.
TEST(LaunchHandOffTest, TheFullProgramAndWhatItStartsGetTheUsersOwnAllocatorSettings) {
    testing_support::TempDir folder;
    testing_support::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", folder.path().string());  // nobody listens
    const std::filesystem::path launcher = folder.path() / "PelloraRODiver";
    std::filesystem::copy_file(PELLORA_PROGRAM, launcher);
    const std::filesystem::path program = folder.path() / "PelloraRODiver-main";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s|%s' \"${GLIBC_TUNABLES-(none)}\" \"$*\"\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);

    const std::optional<std::string> kGiven[] = {std::nullopt, "glibc.malloc.arena_max=2",
                                                 "glibc.malloc.hugetlb=0:glibc.malloc.arena_max=4"};
    for (const auto& given : kGiven) {
        testing_support::ScopedEnv tunables("GLIBC_TUNABLES", given);
        std::string output;
        EXPECT_EQ(testing_support::RunProgramCapture({launcher.string(), "compresspdf", "a b.lst"}, output), 0);
        EXPECT_EQ(output, given.value_or("(none)") + "|compresspdf a b.lst");
    }
}

// The launcher hands over a list under a name of its own, and when no answer comes, whichever
// move came first decides: the listener's (taken, exit 0, the list gone) or the launcher's own
// back under the list's name (exit 3, the list as it was). When the caller has written a new list
// under that name meanwhile, neither is lost: the old one is kept under another hidden name. An
// unknown answer byte stands for an answer that never came.
TEST(LaunchHandOffTest, WithoutAnAnswerTheListsOwnMoveTellsWhetherTheLaunchWasTaken) {
    testing_support::TempDir runtime;
    testing_support::TempDir data;
    testing_support::ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.path().string());
    testing_support::ScopedEnv dataEnv("XDG_DATA_HOME", data.path().string());
    const std::filesystem::path temp = data.path() / "ZoVIRAzovezidEr" / "temp";
    std::filesystem::create_directories(temp);
    const std::wstring folder = ListFileFolder();
    ASSERT_EQ(win32::EncodeUtf8(folder), temp.string() + "/");
    std::mutex mutex;
    bool takes = false;
    bool rewrites = false;
    Frames frames;
    CHandOffServer server(HandOffSocketPath(), [&](std::vector<std::wstring> arguments) {
        std::lock_guard<std::mutex> lock(mutex);
        if (takes && arguments.size() == 2) (void)TakeListFile(folder, arguments[1], arguments[0]);
        if (rewrites) std::ofstream(temp / "given.lst") << "the next list";
        frames.push_back(std::move(arguments));
        return 'X';
    });
    ASSERT_TRUE(server.Start());

    const struct {
        bool takes;
        bool rewrites;
        int exitCode;
    } kRows[] = {{true, false, 0}, {false, false, 3}, {false, true, 3}};
    for (const auto& row : kRows) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            takes = row.takes;
            rewrites = row.rewrites;
            frames.clear();
        }
        std::ofstream(temp / "given.lst") << "the list";
        EXPECT_EQ(testing_support::RunProgram({PELLORA_PROGRAM, "compresspdf", "given.lst"}), row.exitCode)
            << "taken by the listener: " << row.takes;
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(frames.size(), 1u);
        // The frame names the launcher's own hidden name, never the caller's.
        EXPECT_EQ(frames[0][1].rfind(L".", 0), 0u) << win32::EncodeUtf8(frames[0][1]);
        EXPECT_NE(frames[0][1], L"given.lst");
        // The frame read again late, as from a program that was stopped, takes nothing.
        if (!row.takes) { EXPECT_EQ(TakeListFile(folder, frames[0][1], frames[0][0]), L""); }
        const auto contents = [&](const std::string& name) {
            std::ifstream in(temp / name);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(temp)) {
            const std::string name = entry.path().filename();
            if (name.rfind(".launch-", 0) != 0) left.push_back(name);
        }
        std::sort(left.begin(), left.end());
        if (row.takes) {
            EXPECT_EQ(left, std::vector<std::string>{});
        } else if (!row.rewrites) {
            EXPECT_EQ(left, std::vector<std::string>{"given.lst"});
            EXPECT_EQ(contents("given.lst"), "the list");
        } else {
            ASSERT_EQ(left.size(), 2u);
            EXPECT_EQ(left[0].rfind(".handoff-", 0), 0u) << left[0];
            EXPECT_EQ(contents(left[0]), "the list");
            EXPECT_EQ(left[1], "given.lst");
            EXPECT_EQ(contents("given.lst"), "the next list");
            std::filesystem::remove(temp / left[0]);
        }
    }
}

}  // namespace
