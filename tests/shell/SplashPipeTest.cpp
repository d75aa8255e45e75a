#include "SplashPipe.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "FileApi.h"
#include "IClock.h"
#include "PipeApi.h"
#include "ProcessApi.h"
#include "RecordingSplash.h"
#include "ScopedEnv.h"
#include "TempDir.h"
#include "VirtualClock.h"
#include "Utf.h"

using testing_support::RecordingSplash;
using testing_support::ScopedEnv;

namespace {

DWORD ExitCodeOf(HANDLE process) {
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    return code;
}

std::filesystem::path SocketFile(const RecordingSplash& splash) {
    return splash.RuntimeDir() / "ZoVIRAzovezidEr.pipe";
}

bool ProcessExists(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

// Every test starts from a fresh record and leaves none behind: the record ends as at process
// exit, before the recording splash's folder goes.
class SplashPipeTest : public ::testing::Test {
protected:
    void TearDown() override { SplashPipe::ResetInstanceForTest(); }

    SplashPipe& Fresh(const std::wstring& program = RecordingSplash::Program()) {
        SplashPipe::ResetInstanceForTest(program);
        return SplashPipe::Instance();
    }
};

TEST_F(SplashPipeTest, GreetedSplashReceivesTheLinesAsExactBytesAndEndsOnExit) {
    RecordingSplash splash;
    SplashPipe& pipe = Fresh();
    ASSERT_EQ(pipe.Launch(), 0);
    EXPECT_EQ(pipe.GetGreeting(), SplashPipe::Greeting::Greeted);

    pipe.SendState("加载中...");
    pipe.SendProgress(-5);
    pipe.SendProgress(30);
    pipe.SendProgress(100);
    pipe.End();

    EXPECT_EQ(splash.Received(), "state:\xE5\x8A\xA0\xE8\xBD\xBD\xE4\xB8\xAD...\n"
                                 "progress:0\nprogress:30\nprogress:100\nexit:\n");
    // It ended by itself on "exit:", not by the kill after the bound.
    ASSERT_EQ(WaitForSingleObject(pipe.GetProcess(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(pipe.GetProcess()), 0u);
}

TEST_F(SplashPipeTest, GreetingWaitRunsInRealTimeUnderAVirtualClock) {
    // Start-up chain tests run the UI on a virtual clock; the splash is a real process still,
    // and one that takes half a second to greet is well within its five seconds.
    RecordingSplash splash("late");
    const auto realClock = win32::GetClock();
    win32::SetClock(std::make_shared<win32::VirtualClock>());
    SplashPipe& pipe = Fresh();
    const int started = pipe.Launch();
    win32::SetClock(realClock);
    ASSERT_EQ(started, 0);
    EXPECT_EQ(pipe.GetGreeting(), SplashPipe::Greeting::Greeted);
    pipe.End();
}

TEST_F(SplashPipeTest, LineBreaksInsideAStateTextCannotForgeACommand) {
    RecordingSplash splash;
    SplashPipe& pipe = Fresh();
    ASSERT_EQ(pipe.Launch(), 0);
    pipe.SendState("one\nexit:\r");
    pipe.End();
    EXPECT_EQ(splash.Received(), "state:one exit: \nexit:\n");
}

TEST_F(SplashPipeTest, GreetingWithExtraBytesIsNotRecognisedAndTheSplashIsKilled) {
    RecordingSplash splash("extra");
    SplashPipe& pipe = Fresh();
    ASSERT_EQ(pipe.Launch(), 0);  // waits the full five seconds
    EXPECT_EQ(pipe.GetGreeting(), SplashPipe::Greeting::TimedOut);
    ASSERT_EQ(WaitForSingleObject(pipe.GetProcess(), INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(pipe.GetProcess()), 1u);  // the kill's code
}

TEST_F(SplashPipeTest, SplashEndingDuringTheWaitEndsTheWaitWithoutAKill) {
    RecordingSplash splash("quit");
    SplashPipe& pipe = Fresh();
    ASSERT_EQ(pipe.Launch(), 0);
    EXPECT_EQ(pipe.GetGreeting(), SplashPipe::Greeting::Exited);
    EXPECT_EQ(ExitCodeOf(pipe.GetProcess()), 7u);  // its own code
    // Start-up goes on: lines and the end find no splash and do nothing.
    pipe.SendProgress(60);
    pipe.End();
    EXPECT_EQ(splash.Received(), "");
}

TEST_F(SplashPipeTest, MissingSplashProgramGivesMinus23AndStartUpGoesOn) {
    RecordingSplash splash;
    const testing_support::TempDir empty;
    // The splash program by its bare name, found neither beside the test nor on the PATH; and
    // a path that does not exist.
    const ScopedEnv path("PATH", empty.path().string());
    for (const std::wstring& program : {std::wstring(), (empty.Wide() + L"/DeDavarUzirizo")}) {
        SCOPED_TRACE(std::string(program.begin(), program.end()));
        SplashPipe& pipe = Fresh(program);
        EXPECT_EQ(pipe.Launch(), -23);
        EXPECT_EQ(pipe.GetGreeting(), SplashPipe::Greeting::NotWaited);
        EXPECT_EQ(pipe.GetProcess(), nullptr);
        pipe.SendState("加载中...");
        pipe.SendProgress(100);
        pipe.End();
    }
}

TEST_F(SplashPipeTest, EndKillsASplashThatNeverExits) {
    RecordingSplash splash("stay");
    SplashPipe& pipe = Fresh();
    ASSERT_EQ(pipe.Launch(), 0);
    ASSERT_EQ(pipe.GetGreeting(), SplashPipe::Greeting::Greeted);
    const pid_t pid = splash.Pid();
    ASSERT_TRUE(ProcessExists(pid));

    pipe.End();  // returns after the bounded wait

    ASSERT_EQ(WaitForSingleObject(pipe.GetProcess(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(ExitCodeOf(pipe.GetProcess()), 1u);
    EXPECT_FALSE(ProcessExists(pid));
    EXPECT_EQ(splash.Received(), "exit:\n");
}

TEST_F(SplashPipeTest, EndingTheRecordKillsARunningSplashAndRemovesTheSocket) {
    RecordingSplash splash("stay");
    ASSERT_EQ(Fresh().Launch(), 0);
    const pid_t pid = splash.Pid();
    ASSERT_TRUE(ProcessExists(pid));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(SocketFile(splash))));

    // As at process exit when "exit:" was never sent (the install check failed).
    SplashPipe::ResetInstanceForTest();

    EXPECT_FALSE(ProcessExists(pid));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(SocketFile(splash))));
}

TEST_F(SplashPipeTest, NoSocketFileIsLeftAfterANormalRun) {
    RecordingSplash splash;
    SplashPipe& pipe = Fresh();
    ASSERT_EQ(pipe.Launch(), 0);
    pipe.End();
    SplashPipe::ResetInstanceForTest();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(SocketFile(splash))));
}

TEST_F(SplashPipeTest, SplashProgramWithoutADisplayEndsAtOnceWithAnError) {
    RecordingSplash surroundings;  // the private runtime folder
    const ScopedEnv x11("DISPLAY", std::nullopt);
    const ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    SplashPipe& pipe = Fresh(win32::DecodeUtf8(PELLORA_SPLASH_PROGRAM));
    ASSERT_EQ(pipe.Launch(), 0);
    EXPECT_EQ(pipe.GetGreeting(), SplashPipe::Greeting::Exited);
    EXPECT_EQ(ExitCodeOf(pipe.GetProcess()), 1u);
}

// Waits for `pid`, a child of this process, to end; false when it is still there after a
// generous deadline (the deadline only keeps a broken build from hanging).
bool ReapWithin(pid_t pid, std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        const pid_t got = ::waitpid(pid, nullptr, WNOHANG);
        if (got == pid) return true;
        if (got < 0) return errno == ECHILD;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST_F(SplashPipeTest, KilledProgramLeavesNoSplashAndTheNextStartReplacesItsSocket) {
    RecordingSplash splash("stay");
    // Orphans of the killed program come to this process, so their end can be seen here.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t program = ::fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        ::close(ready[0]);
        SplashPipe::ResetInstanceForTest(RecordingSplash::Program());
        const bool greeted = SplashPipe::Instance().Launch() == 0 &&
                             SplashPipe::Instance().GetGreeting() == SplashPipe::Greeting::Greeted;
        const char answer = greeted ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(answer, 'y');
    const pid_t pid = splash.Pid();
    ASSERT_TRUE(ProcessExists(pid));

    ASSERT_EQ(::kill(program, SIGKILL), 0);
    ASSERT_EQ(::waitpid(program, nullptr, 0), program);

    EXPECT_TRUE(ReapWithin(pid, std::chrono::seconds(20)));
    EXPECT_FALSE(ProcessExists(pid));

    // The killed program's socket file stayed; the next start takes its place.
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(SocketFile(splash))));
    const ScopedEnv mode("PELLORA_SPLASH_MODE", "");
    SplashPipe& pipe = Fresh();
    ASSERT_EQ(pipe.Launch(), 0);
    EXPECT_EQ(pipe.GetGreeting(), SplashPipe::Greeting::Greeted);
    pipe.End();
}

}  // namespace
