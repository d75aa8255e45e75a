#include "ProcessRunner.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "FileApi.h"
#include "PipeApi.h"
#include "PipeReader.h"
#include "ProcessApi.h"
#include "TempDir.h"
#include "Utf.h"

using testing_support::ReadUntilClosed;
using testing_support::TempDir;

namespace {

struct Captured {
    int start = 1;
    std::string output;
};

// Runs the program with standard output and error into one pipe and reads it to the end.
Captured RunCaptured(const std::wstring& program, const std::vector<std::wstring>& arguments) {
    Captured result;
    PipeHandles pipe;
    if (!CreatePipe(&pipe.readEnd, &pipe.writeEnd, nullptr, 0)) return result;
    ProcessRunner runner;
    runner.SetStdOutput(pipe.writeEnd);
    result.start = runner.Start(program, arguments, true);
    // Our copy of the write end must go, or the reader never sees the end.
    CloseHandle(pipe.writeEnd);
    pipe.writeEnd = INVALID_HANDLE_VALUE;
    if (result.start == 0) result.output = ReadUntilClosed(pipe.readEnd);
    return result;
}

DWORD ExitCodeAfterWait(const ProcessRunner& runner) {
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(runner.GetProcess(), INFINITE) != WAIT_OBJECT_0) return code;
    GetExitCodeProcess(runner.GetProcess(), &code);
    return code;
}

}  // namespace

TEST(ProcessRunnerTest, ChildOutputAndErrorArriveThroughThePipe) {
    const struct {
        const wchar_t* program;
        std::vector<std::wstring> arguments;
        std::string want;
    } kCases[] = {
        {L"/bin/sh", {L"-c", L"echo out; echo err 1>&2"}, "out\nerr\n"},
        // Arguments arrive one by one: spaces, quotes and shell characters are plain text.
        {L"/bin/sh", {L"-c", L"printf '%s|' \"$@\"", L"sh", L"\"x y\"", L"$HOME;*", L""}, "\"x y\"|$HOME;*||"},
        {L"/usr/bin/python3",
         {L"-c", L"import sys; print('py', sys.argv[1]); sys.stdout.flush(); print('e', file=sys.stderr)", L"报告 1"},
         "py \xE6\x8A\xA5\xE5\x91\x8A 1\ne\n"},
        {L"sh", {L"-c", L"echo found along PATH"}, "found along PATH\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.arguments[1]);
        const auto captured = RunCaptured(c.program, c.arguments);
        EXPECT_EQ(captured.start, 0);
        EXPECT_EQ(captured.output, c.want);
    }
}

TEST(ProcessRunnerTest, StandardInputComesFromTheGivenHandle) {
    PipeHandles in;
    PipeHandles out;
    ASSERT_TRUE(CreatePipe(&in.readEnd, &in.writeEnd, nullptr, 0));
    ASSERT_TRUE(CreatePipe(&out.readEnd, &out.writeEnd, nullptr, 0));
    ProcessRunner runner;
    runner.SetStdInput(in.readEnd);
    runner.SetStdOutput(out.writeEnd);
    ASSERT_EQ(runner.Start(L"/bin/sh", {L"-c", L"tr a-z A-Z"}, true), 0);
    const std::string text = "hello\n";
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(in.writeEnd, text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
    EXPECT_EQ(written, text.size());
    CloseHandle(in.writeEnd);
    in.writeEnd = INVALID_HANDLE_VALUE;
    CloseHandle(out.writeEnd);
    out.writeEnd = INVALID_HANDLE_VALUE;
    EXPECT_EQ(ReadUntilClosed(out.readEnd), "HELLO\n");
}

TEST(ProcessRunnerTest, WithoutHandlesTheChildReadsAndWritesNothing) {
    ProcessRunner runner;
    // Standard input is /dev/null, so cat ends at once; its output goes nowhere.
    ASSERT_EQ(runner.Start(L"/bin/cat", {}, true), 0);
    EXPECT_EQ(ExitCodeAfterWait(runner), 0u);
}

TEST(ProcessRunnerTest, StartResultsForMissingAndUnrunnablePrograms) {
    TempDir dir;
    const struct {
        std::wstring program;
        int want;
    } kCases[] = {
        {L"/nonexistent-folder/program", -23},
        {dir.Wide() + L"/missing", -23},
        {L"pellora-no-such-program", -23},  // a bare name found neither beside us nor on PATH
        {dir.Wide(), -22},                  // a folder is found but cannot run
        {L"", -22},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(win32::EncodeUtf8(c.program));
        ProcessRunner runner;
        EXPECT_EQ(runner.Start(c.program, {L"x"}, false), c.want);
        EXPECT_EQ(runner.GetProcess(), nullptr);
    }
}

TEST(ProcessRunnerTest, CommandLineJoinsProgramAndArgumentsWithSingleSpaces) {
    const struct {
        std::vector<std::wstring> arguments;
        const wchar_t* want;
    } kCases[] = {
        {{L"\"x y\"", L"z"}, L"a.exe \"x y\" z"},
        {{}, L"a.exe"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.want);
        ProcessRunner runner;
        // The line is kept even when the start then fails.
        EXPECT_EQ(runner.Start(L"a.exe", c.arguments, true), -23);
        EXPECT_EQ(runner.CommandLine(), c.want);
    }
}

TEST(ProcessRunnerTest, CommandLineLimitCountsUtf16UnitsWithTheTerminator) {
    const std::wstring program = L"/bin/true";  // 9 units, then one space before the argument
    const wchar_t kWide = static_cast<wchar_t>(0x1F600);  // two UTF-16 units
    const struct {
        std::wstring argument;
        int want;
    } kCases[] = {
        {std::wstring(32766 - 10, L'x'), 0},
        {std::wstring(32767 - 10, L'x'), -22},
        {std::wstring(32766 - 12, L'x') + kWide, 0},
        {std::wstring(32767 - 12, L'x') + kWide, -22},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.argument.size());
        ProcessRunner runner;
        EXPECT_EQ(runner.Start(program, {c.argument}, true), c.want);
        if (c.want == 0) {
            EXPECT_EQ(ExitCodeAfterWait(runner), 0u);
        } else {
            EXPECT_EQ(runner.GetProcess(), nullptr);
            EXPECT_TRUE(runner.CommandLine().empty());
        }
    }
}

TEST(ProcessRunnerTest, MegabytesOfOutputDoNotStallWhileTheParentReads) {
    constexpr size_t kBytes = 6 << 20;
    const struct {
        const wchar_t* program;
        std::vector<std::wstring> arguments;
    } kCases[] = {
        {L"/bin/sh", {L"-c", L"head -c 6291456 /dev/zero; head -c 6291456 /dev/zero 1>&2"}},
        {L"/usr/bin/python3", {L"-c", L"import sys; sys.stdout.buffer.write(b'x' * (12 << 20))"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(win32::EncodeUtf8(c.program));
        const auto captured = RunCaptured(c.program, c.arguments);
        ASSERT_EQ(captured.start, 0);
        EXPECT_EQ(captured.output.size(), 2 * kBytes);
    }
}

TEST(ProcessRunnerTest, TerminateEndsASleepingChildWithExitCodeOne) {
    ProcessRunner runner;
    ASSERT_EQ(runner.Start(L"/bin/sleep", {L"100000"}, true), 0);
    EXPECT_TRUE(runner.Terminate());
    // The wait returns only because the child is gone; the destructor then has nothing to wait for.
    EXPECT_EQ(ExitCodeAfterWait(runner), 1u);
}

TEST(ProcessRunnerTest, DestructorReturnsAfterTerminateWithoutWaitingForTheChildsTime) {
    pid_t child = 0;
    {
        ProcessRunner runner;
        // The child sleeps itself: a terminate ends the process started, as on Windows, not a
        // process that a shell in its place would have started (that one would outlive the test).
        ASSERT_EQ(runner.Start(L"/bin/sleep", {L"100000"}, true), 0);
        child = static_cast<pid_t>(runner.ProcessId());
        EXPECT_TRUE(runner.Terminate());
    }
    // Killed and reaped: not even a zombie is left.
    errno = 0;
    EXPECT_NE(::kill(child, 0), 0);
    EXPECT_EQ(errno, ESRCH);
}

TEST(ProcessRunnerTest, DestructorWaitsForARunningChild) {
    TempDir dir;
    const std::wstring marker = dir.Wide() + L"/marker";
    {
        ProcessRunner runner;
        ASSERT_EQ(runner.Start(L"/bin/sh", {L"-c", L"sleep 0.3; echo done > \"$0\"", marker}, true), 0);
    }
    // The child wrote its file before the runner's destructor returned.
    EXPECT_EQ(TempDir::ReadFile(dir.path() / "marker"), "done\n");
}

TEST(ProcessRunnerTest, DestructorOfAnEndedChildReturns) {
    ProcessRunner runner;
    ASSERT_EQ(runner.Start(L"/bin/sh", {L"-c", L"exit 7"}, true), 0);
    EXPECT_EQ(ExitCodeAfterWait(runner), 7u);
    // An ended child cannot be killed any more.
    EXPECT_FALSE(runner.Terminate());
}

TEST(ProcessRunnerTest, TerminateWithoutAChildIsTrue) {
    ProcessRunner runner;
    EXPECT_TRUE(runner.Terminate());
}

TEST(ProcessRunnerTest, ASecondStartIsRefusedWhileAChildIsHeld) {
    ProcessRunner runner;
    ASSERT_EQ(runner.Start(L"/bin/true", {}, true), 0);
    const HANDLE first = runner.GetProcess();
    EXPECT_EQ(runner.Start(L"/bin/true", {}, true), -22);
    EXPECT_EQ(runner.GetProcess(), first);
}

TEST(ProcessRunnerTest, OnlyTheThreeStandardDescriptorsReachTheChild) {
    // A descriptor the parent leaves open for exec, beside the pipe ends.
    const int leaked = ::fcntl(STDERR_FILENO, F_DUPFD, 57);
    ASSERT_GE(leaked, 57);
    // The shell lists its own descriptors ($$), not those of the ls it forks (the exit after
    // it keeps the shell from running ls in its own place).
    const auto captured = RunCaptured(L"/bin/sh", {L"-c", L"ls /proc/$$/fd; exit 0"});
    ::close(leaked);
    EXPECT_EQ(captured.start, 0);
    EXPECT_EQ(captured.output, "0\n1\n2\n");
}

TEST(ProcessRunnerTest, ReadingWhatWaitsOnAPipeNeverBlocks) {
    PipeHandles pipe;
    ASSERT_TRUE(CreatePipe(&pipe.readEnd, &pipe.writeEnd, nullptr, 0));
    std::string out = "kept ";
    // Nothing written yet: nothing comes, and no wait when asked for none.
    EXPECT_EQ(ReadPipeWaiting(pipe.readEnd, 0, out), PipeRead::kNothing);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(pipe.writeEnd, "abc", 3, &written, nullptr));
    EXPECT_EQ(ReadPipeWaiting(pipe.readEnd, 0, out), PipeRead::kData);
    EXPECT_EQ(out, "kept abc");
    CloseHandle(pipe.writeEnd);
    pipe.writeEnd = INVALID_HANDLE_VALUE;
    EXPECT_EQ(ReadPipeWaiting(pipe.readEnd, 0, out), PipeRead::kEnd);
    EXPECT_EQ(out, "kept abc");
    EXPECT_EQ(ReadPipeWaiting(INVALID_HANDLE_VALUE, 0, out), PipeRead::kFailed);
}

// A piped child's standard error is /dev/null, never its records' pipe: what a loader or a
// library prints there before the child set its records apart cannot mix into them.
TEST(ProcessRunnerTest, APipedChildsStandardErrorIsApartFromItsOutput) {
    ProcessRunner runner;
    PipeHandles output;
    PipeHandles input;
    ASSERT_EQ(StartPiped(runner, L"/bin/sh", {L"-c", L"echo err 1>&2; readlink /proc/self/fd/2; echo out"}, output,
                         &input),
              0);
    CloseHandle(input.writeEnd);
    input.writeEnd = INVALID_HANDLE_VALUE;
    EXPECT_EQ(ReadUntilClosed(output.readEnd), "/dev/null\nout\n");
    EXPECT_EQ(ExitCodeAfterWait(runner), 0u);
}

// Writing to a pipe nobody reads waits no longer than asked, writes what fits, and fails once
// the reader is gone, without a SIGPIPE.
TEST(ProcessRunnerTest, WritingToAFullPipeNeverBlocks) {
    PipeHandles pipe;
    ASSERT_TRUE(CreatePipe(&pipe.readEnd, &pipe.writeEnd, nullptr, 0));
    const std::string bytes(1 << 20, 'x');
    std::string_view rest(bytes);
    size_t rounds = 0;
    while (WritePipeWaiting(pipe.writeEnd, 0, rest) == PipeWrite::kData) ++rounds;
    EXPECT_GT(rounds, 0u);
    EXPECT_LT(rest.size(), bytes.size());
    EXPECT_GT(rest.size(), 0u);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WritePipeWaiting(pipe.writeEnd, 100, rest), PipeWrite::kNothing);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 0.09);
    EXPECT_LT(waited, 2.0);
    // Read some: the rest goes on.
    std::string out;
    ASSERT_EQ(ReadPipeWaiting(pipe.readEnd, 0, out), PipeRead::kData);
    const size_t before = rest.size();
    EXPECT_EQ(WritePipeWaiting(pipe.writeEnd, 100, rest), PipeWrite::kData);
    EXPECT_LT(rest.size(), before);
    CloseHandle(pipe.readEnd);
    pipe.readEnd = INVALID_HANDLE_VALUE;
    EXPECT_EQ(WritePipeWaiting(pipe.writeEnd, 100, rest), PipeWrite::kFailed);
    EXPECT_EQ(WritePipeWaiting(INVALID_HANDLE_VALUE, 0, rest), PipeWrite::kFailed);
}
