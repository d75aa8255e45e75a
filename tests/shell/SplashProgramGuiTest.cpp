// The splash program on its own, against a pipe server of the test: how it ends.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "FileApi.h"
#include "PipeApi.h"
#include "ProcessApi.h"
#include "ProcessRunner.h"
#include "RecordingSplash.h"
#include "Utf.h"
#include "WinUser.h"

namespace {

constexpr wchar_t kPipeName[] = L"\\\\.\\pipe\\SplashProgramTest";

std::wstring SplashProgram() { return win32::DecodeUtf8(PELLORA_SPLASH_PROGRAM); }

// The pipe travels as the path of its socket and the watched program as a decimal process id.
std::vector<std::wstring> Arguments(const std::string& socket, DWORD pid) {
    return {L"--pipename", win32::DecodeUtf8(socket), L"--pid", std::to_wstring(pid), L"--resoure_dir",
            L"loading_uires"};
}

// True once the five greeting bytes have been read from `server`.
bool AwaitGreeting(HANDLE server, HANDLE process) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    char buffer[16];
    while (std::chrono::steady_clock::now() < end && WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
        DWORD peeked = 0, available = 0;
        // Peeking leaves the bytes in the pipe, so a greeting that arrives in pieces is simply
        // waited for: at 3 bytes the loop sleeps and looks again. Exactly 5 must be waiting; with
        // 6 the read never happens and the result is false once the splash ends or the deadline
        // passes.
        if (PeekNamedPipe(server, buffer, sizeof(buffer), &peeked, &available, nullptr) && available == 5) {
            DWORD read = 0;
            return ReadFile(server, buffer, 5, &read, nullptr) && std::string(buffer, read) == "hello";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Returns 0xDEAD when the process outlives the wait or its code can't be read, a value that
// matches neither of the codes the tests expect, 0 and 2.
DWORD ExitCodeAfterEnd(HANDLE process) {
    // The deadline only keeps a broken splash from hanging the test.
    if (WaitForSingleObject(process, 10000) != WAIT_OBJECT_0) return 0xDEAD;
    DWORD code = 0xDEAD;
    GetExitCodeProcess(process, &code);
    return code;
}

// A child that stands for the program the splash watches; killed and reaped on End().
struct WatchedProgram {
    PROCESS_INFORMATION info{};
    WatchedProgram() { EXPECT_TRUE(CreateProcessArgvW(L"/bin/sleep", {L"30"}, nullptr, &info)); }
    ~WatchedProgram() {
        End();
        CloseHandle(info.hProcess);
    }
    // May be called twice, as when a test ends the program itself and the destructor follows: the
    // handle stays open until the destructor closes it. The wait makes sure the process has ended
    // before the caller goes on.
    void End() {
        TerminateProcess(info.hProcess, 1);
        WaitForSingleObject(info.hProcess, INFINITE);
    }
};

// Each round sets off one ending and leaves the other two conditions untouched, so an exit code of
// 0 can be put down to that ending alone.
TEST(SplashProgramGuiTest, EndsOnTheExitLineWhenTheSocketClosesAndWhenTheProgramIsGone) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    enum Ending { kExitLine, kSocketClosed, kProgramGone };
    for (const Ending ending : {kExitLine, kSocketClosed, kProgramGone}) {
        SCOPED_TRACE(ending);
        testing_support::RecordingSplash surroundings;  // the private runtime folder
        // The server must exist before the splash starts, which is given its socket path to
        // connect to. Only one instance is allowed, and closing it at the end of a round frees the
        // name for the next.
        HANDLE server = CreateNamedPipeW(kPipeName, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
        WatchedProgram program;
        ProcessRunner splash;
        ASSERT_EQ(splash.Start(SplashProgram(), Arguments(win32::NamedPipePath(kPipeName), program.info.dwProcessId),
                               false),
                  0);
        ASSERT_TRUE(AwaitGreeting(server, splash.GetProcess()));
        DWORD written = 0;
        // The length counts both lines without the terminating null: 8 bytes for "state:x\n" and
        // 12 for "progress:50\n".
        EXPECT_TRUE(WriteFile(server, "state:x\nprogress:50\n", 20, &written, nullptr));
        switch (ending) {
            case kExitLine:
                EXPECT_TRUE(WriteFile(server, "exit:\n", 6, &written, nullptr));
                break;
            case kSocketClosed:
                CloseHandle(server);
                // Cleared so that the end of the round doesn't close the handle a second time.
                server = nullptr;
                break;
            case kProgramGone:
                program.End();
                break;
        }
        EXPECT_EQ(ExitCodeAfterEnd(splash.GetProcess()), 0u);
        splash.Terminate();  // a splash that failed to end must not hold up the runner
        if (server) CloseHandle(server);
    }
}

TEST(SplashProgramGuiTest, BadArgumentsEndItAtOnceWithAnError) {
    testing_support::RecordingSplash surroundings;
    // The test opens no server at this path; the arguments alone must be enough to end the splash.
    const std::string socket = (surroundings.RuntimeDir() / "none.pipe").string();
    // This process is certainly running, so a case that passes its id cannot fail because the
    // watched program is gone.
    const std::wstring pid = std::to_wstring(GetCurrentProcessId());
    // The cases cover nothing at all, a missing required option, an id with a trailing letter, an
    // unknown option and an option without its value.
    const std::vector<std::wstring> kCases[] = {
        {},
        {L"--pid", pid},                                                      // no socket
        {L"--pipename", win32::DecodeUtf8(socket)},                           // no program
        {L"--pipename", win32::DecodeUtf8(socket), L"--pid", L"12x"},
        {L"--pipename", win32::DecodeUtf8(socket), L"--pid", pid, L"--colour", L"red"},
        {L"--pipename", win32::DecodeUtf8(socket), L"--pid", pid, L"--resoure_dir"},
    };
    for (const auto& arguments : kCases) {
        // The traced number is the argument count, 0, 2, 2, 4, 6 and 5 in order, so a 2 stands for
        // either the second or the third case.
        SCOPED_TRACE(arguments.size());
        ProcessRunner splash;
        ASSERT_EQ(splash.Start(SplashProgram(), arguments, false), 0);
        EXPECT_EQ(ExitCodeAfterEnd(splash.GetProcess()), 2u);
    }
}

}  // namespace
