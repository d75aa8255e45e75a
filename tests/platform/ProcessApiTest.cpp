/*
 * Starts small Linux programs through the Windows-style process calls and checks the answers a
 * caller builds on: wait results, exit codes, last errors, inherited signals and descriptors, and
 * jobs. A Child starts its program in the constructor and ends it in the destructor, so an
 * assertion that leaves a test early does not leave that program running. What the started program
 * itself sees is read back through a pipe or from /proc, not from the calls under test. Pipe ends
 * and changed signal actions belong to the test process as a whole, so the order in which they are
 * closed or restored matters.
 */
#include "ProcessApi.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FileApi.h"
#include "PipeApi.h"
#include "PipeReader.h"

using testing_support::ReadUntilClosed;

namespace {

// A started child whose handle is closed at the end of the test.
struct Child {
    PROCESS_INFORMATION info{};
    // Decides whether the destructor owns a process; a test that closes the handle itself must set
    // this to false.
    bool started = false;

    // Output and error share `out`. A failed start is only noted in `started`, since a constructor
    // cannot use ASSERT; the test has to check it.
    Child(const wchar_t* program, const std::vector<std::wstring>& arguments, HANDLE in = nullptr,
          HANDLE out = nullptr) {
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in;
        startup.hStdOutput = out;
        startup.hStdError = out;
        started = CreateProcessArgvW(program, arguments, &startup, &info) != FALSE;
    }
    ~Child() {
        if (!started) return;
        // The result is ignored because the child may have ended already. Without the kill, the
        // wait below would last as long as a `sleep 100000`.
        TerminateProcess(info.hProcess, 1);
        WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hProcess);
    }
    DWORD ExitCode() const {
        DWORD code = 0;
        // A failed query gives 0xDEAD, a value no test expects, so it cannot pass for exit code 0.
        return GetExitCodeProcess(info.hProcess, &code) ? code : 0xDEAD;
    }
};

// The entry names under /proc/<pid>/fd are the descriptor numbers as text. The iterator throws
// when the process is gone, so the child must be kept alive during the call.
std::set<std::string> OpenDescriptors(DWORD pid) {
    std::set<std::string> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        fds.insert(entry.path().filename().string());
    }
    return fds;
}

}  // namespace

TEST(ProcessApiTest, WaitTimesOutWhileTheChildRunsAndSignalsOnceItEnds) {
    Child child(L"/bin/sleep", {L"100000"});
    ASSERT_TRUE(child.started);
    EXPECT_EQ(child.info.hThread, nullptr);
    EXPECT_GT(child.info.dwProcessId, 0u);
    EXPECT_EQ(WaitForSingleObject(child.info.hProcess, 0), WAIT_TIMEOUT);
    // Zero only polls; 20 ms makes the call really wait and then give up.
    EXPECT_EQ(WaitForSingleObject(child.info.hProcess, 20), WAIT_TIMEOUT);
    EXPECT_EQ(child.ExitCode(), STILL_ACTIVE);
    EXPECT_TRUE(TerminateProcess(child.info.hProcess, 42));
    EXPECT_EQ(WaitForSingleObject(child.info.hProcess, INFINITE), WAIT_OBJECT_0);
    // The end stays signalled: a first successful wait does not use it up, and the exit code can
    // still be read.
    EXPECT_EQ(WaitForSingleObject(child.info.hProcess, 0), WAIT_OBJECT_0);
    EXPECT_EQ(child.ExitCode(), 42u);
    // An ended child cannot be killed again, as Windows answers.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(TerminateProcess(child.info.hProcess, 1));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The refused kill asked for code 1; the code of the first end must survive it.
    EXPECT_EQ(child.ExitCode(), 42u);
}

TEST(ProcessApiTest, ExitCodesOfEndedChildren) {
    // `$$` is the shell's own pid, so the third script dies by the signal instead of exiting:
    // SIGTERM is 15, which gives 128 + 15 = 143.
    const struct {
        const wchar_t* script;
        DWORD want;
    } kCases[] = {
        {L"exit 0", 0},
        {L"exit 3", 3},
        {L"kill -TERM $$", 128 + SIGTERM},  // a signal that is not our kill
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.script);
        Child child(L"/bin/sh", {L"-c", c.script});
        ASSERT_TRUE(child.started);
        EXPECT_EQ(WaitForSingleObject(child.info.hProcess, INFINITE), WAIT_OBJECT_0);
        EXPECT_EQ(child.ExitCode(), c.want);
    }
}

// The signals a parent commonly ignores or handles start at their default action in the child;
// an ignored SIGXFSZ stays ignored, so that a worker's write past a file-size limit fails with
// EFBIG (a full disk to the user) instead of killing the worker.
TEST(ProcessApiTest, TheChildKeepsAnIgnoredSigxfszAndNoOtherIgnoredSignal) {
    const struct {
        int signal;
        bool ignoredInChild;
    } kCases[] = {{SIGXFSZ, true}, {SIGPIPE, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGINT, false}};
    // The previous actions, put back once the child has started, so that later tests do not run
    // with these signals ignored.
    std::vector<std::pair<int, struct sigaction>> saved;
    for (const auto& c : kCases) {
        struct sigaction ignore {}, old{};
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(::sigaction(c.signal, &ignore, &old), 0);
        saved.emplace_back(c.signal, old);
    }
    HANDLE outRead = nullptr, outWrite = nullptr;
    ASSERT_TRUE(CreatePipe(&outRead, &outWrite, nullptr, 0));
    std::string status;
    {
        Child child(L"/bin/cat", {L"/proc/self/status"}, nullptr, outWrite);
        // Restored only after the start, because the child must be created while the signals are
        // ignored, and before the assertion on the start, which may leave the test.
        for (const auto& [signal, old] : saved) ::sigaction(signal, &old, nullptr);
        // While this process holds a write end, the pipe never reports its end and ReadUntilClosed
        // would not return.
        CloseHandle(outWrite);
        ASSERT_TRUE(child.started);
        status = ReadUntilClosed(outRead);
        EXPECT_EQ(WaitForSingleObject(child.info.hProcess, INFINITE), WAIT_OBJECT_0);
    }
    CloseHandle(outRead);
    const size_t at = status.find("SigIgn:");
    ASSERT_NE(at, std::string::npos) << status;
    // The mask follows the 7 characters of "SigIgn:" as hexadecimal digits; stoull skips the white
    // space in between.
    const unsigned long long ignored = std::stoull(status.substr(at + 7), nullptr, 16);
    for (const auto& c : kCases) {
        SCOPED_TRACE(strsignal(c.signal));
        // Signal n is bit n - 1. With a mask of 0x1000000, SIGXFSZ (25) shifts by 24 and gives 1,
        // while SIGPIPE (13) shifts by 12 and gives 0.
        EXPECT_EQ((ignored >> (c.signal - 1)) & 1u, c.ignoredInChild ? 1u : 0u);
    }
}

// Covers a missing path, a bare name that is not found, a directory, which exists but cannot be
// run, and an empty name.
TEST(ProcessApiTest, StartFailuresSetTheLastError) {
    const auto& dir = std::filesystem::temp_directory_path();
    const struct {
        std::wstring program;
        DWORD want;
    } kCases[] = {
        {L"/nonexistent/program", ERROR_FILE_NOT_FOUND},
        {L"pellora-no-such-program", ERROR_FILE_NOT_FOUND},
        {dir.wstring(), ERROR_ACCESS_DENIED},
        {L"", ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::filesystem::path(c.program).string());
        PROCESS_INFORMATION info{};
        // Cleared for each case, so that the error of the case before cannot satisfy the check.
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(CreateProcessArgvW(c.program.c_str(), {}, nullptr, &info));
        EXPECT_EQ(GetLastError(), c.want);
        // The handle stays null after a failure, so there is nothing for the caller to close.
        EXPECT_EQ(info.hProcess, nullptr);
    }
}

TEST(ProcessApiTest, AStandardHandleThatIsNoDescriptorIsRefused) {
    Child child(L"/bin/true", {}, nullptr, reinterpret_cast<HANDLE>(static_cast<intptr_t>(0x7777)));
    EXPECT_FALSE(child.started);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(ProcessApiTest, TheChildHoldsExactlyItsThreeStandardDescriptors) {
    // F_DUPFD takes the lowest free number from 57 up and leaves close-on-exec off, so a plain
    // fork and exec would hand this descriptor to the child.
    const int leaked = ::fcntl(STDERR_FILENO, F_DUPFD, 57);  // not close-on-exec
    ASSERT_GE(leaked, 57);
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    ASSERT_TRUE(CreatePipe(&inRead, &inWrite, nullptr, 0));
    ASSERT_TRUE(CreatePipe(&outRead, &outWrite, nullptr, 0));
    {
        // Once it said so, the shell only waits in a read of its input.
        Child child(L"/bin/sh", {L"-c", L"echo ready; read line"}, inRead, outWrite);
        ASSERT_TRUE(child.started);
        char said[16] = {};
        DWORD got = 0;
        // This blocks until the shell itself is running; looked at earlier, the process could
        // still show descriptors from before its exec.
        EXPECT_TRUE(ReadFile(outRead, said, sizeof(said), &got, nullptr));
        EXPECT_EQ(std::string(said, got), "ready\n");
        EXPECT_EQ(OpenDescriptors(child.info.dwProcessId), (std::set<std::string>{"0", "1", "2"}));
    }
    ::close(leaked);
    // `inWrite` has to stay open until the descriptors are listed: at the end of its input the
    // shell would exit and its /proc entry would empty.
    for (HANDLE handle : {inRead, inWrite, outRead, outWrite}) CloseHandle(handle);
}

TEST(ProcessApiTest, WaitAndExitCodeOnOtherHandlesFail) {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    // A valid handle of another kind, null and the invalid value are all refused alike.
    for (HANDLE handle : {readEnd, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE}) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(WaitForSingleObject(handle, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        DWORD code = 0;
        EXPECT_FALSE(GetExitCodeProcess(handle, &code));
        EXPECT_FALSE(TerminateProcess(handle, 1));
    }
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
}

TEST(ProcessApiTest, ClosingTheHandleLeavesTheChildRunningAndItIsReapedLater) {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    DWORD pid = 0;
    {
        Child child(L"/bin/sh", {L"-c", L"read line"}, readEnd, nullptr);
        ASSERT_TRUE(child.started);
        pid = child.info.dwProcessId;
        // Closed by hand, then disowned through `started`, or the destructor would kill the child
        // and close the handle a second time.
        CloseHandle(child.info.hProcess);
        child.started = false;
    }
    // The shell is still blocked in its read, because this process holds the write end.
    EXPECT_TRUE(std::filesystem::exists("/proc/" + std::to_string(pid)));
    // The child ends once its input does; nobody here waits for it, yet no zombie stays behind.
    CloseHandle(writeEnd);
    CloseHandle(readEnd);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A zombie keeps its /proc entry, so the entry vanishes only once the child is reaped. That
    // happens at no fixed moment, hence the polling, with a deadline so that a failure does not
    // hang.
    while (std::filesystem::exists("/proc/" + std::to_string(pid)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(std::filesystem::exists("/proc/" + std::to_string(pid)));
}

TEST(ProcessApiTest, WithoutStdHandlesTheChildSharesTheParentsOnes) {
    // Our standard output becomes a pipe while the child starts; the child must write into it.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // Numbers from 3 up keep the copy off the standard descriptors, and close-on-exec keeps it out
    // of the child.
    const int savedOut = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(savedOut, 3);
    // Text still buffered here would otherwise be flushed into the pipe later and mix with the
    // child's output.
    std::fflush(stdout);
    ::dup2(fds[1], STDOUT_FILENO);
    ::close(fds[1]);
    // `dwFlags` stays 0: without STARTF_USESTDHANDLES the handle fields do not count. The dup2
    // above left descriptor 1 without close-on-exec, so it can be inherited.
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // The result is kept and asserted only after standard output is back; leaving here would send
    // all later test output into the pipe.
    const BOOL ok = CreateProcessArgvW(L"/bin/sh", {L"-c", L"echo shared"}, &startup, &info);
    ::dup2(savedOut, STDOUT_FILENO);
    ::close(savedOut);
    ASSERT_TRUE(ok);
    EXPECT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
    CloseHandle(info.hProcess);
    char buffer[64] = {};
    // Both write ends of this process are closed by now, so a child that wrote nothing gives 0
    // bytes instead of blocking the read.
    const ssize_t got = ::read(fds[0], buffer, sizeof(buffer));
    ::close(fds[0]);
    EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<size_t>(got) : 0), "shared\n");
}

TEST(ProcessApiTest, ClosingAKillOnCloseJobKillsTheChildrenInIt) {
    for (const bool killOnClose : {true, false}) {
        SCOPED_TRACE(killOnClose);
        // Should the job fail to kill it, the sleep ends by itself after 30 seconds with code 0,
        // and the check for code 1 fails instead of hanging.
        Child child(L"/bin/sleep", {L"30"});
        ASSERT_TRUE(child.started);
        const HANDLE job = CreateJobObjectW(nullptr, L"PelloraTestJob");
        ASSERT_NE(job, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = killOnClose ? JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE : 0;
        EXPECT_TRUE(SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits)));
        EXPECT_TRUE(AssignProcessToJobObject(job, child.info.hProcess));
        EXPECT_TRUE(CloseHandle(job));
        if (killOnClose) {
            EXPECT_EQ(WaitForSingleObject(child.info.hProcess, INFINITE), WAIT_OBJECT_0);
            EXPECT_EQ(child.ExitCode(), 1u);
        } else {
            // Without the limit flag, closing the job only lets go of the child; the destructor
            // ends it.
            EXPECT_EQ(WaitForSingleObject(child.info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        }
    }
}

TEST(ProcessApiTest, JobRefusesEndedChildrenAndLimitsItCannotKeep) {
    Child child(L"/bin/sh", {L"-c", L"exit 0"});
    ASSERT_TRUE(child.started);
    // The child must have ended before it is assigned, or the refusal below would depend on
    // timing.
    ASSERT_EQ(WaitForSingleObject(child.info.hProcess, INFINITE), WAIT_OBJECT_0);
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    ASSERT_NE(job, nullptr);
    EXPECT_FALSE(AssignProcessToJobObject(job, child.info.hProcess));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // One bit that is not supported refuses the whole call, even beside a flag that is accepted
    // alone.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | 0x8;
    EXPECT_FALSE(SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof(limits)));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // A job's own handle is no process, which is told apart from a process that has ended.
    EXPECT_FALSE(AssignProcessToJobObject(job, job));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_TRUE(CloseHandle(job));
}
