#include "SplashPipe.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "DebugOutput.h"
#include "EndSignals.h"
#include "FileApi.h"
#include "HandleTable.h"
#include "PipeApi.h"
#include "ProcessApi.h"
#include "Utf.h"
#include "WinUser.h"

namespace {

constexpr wchar_t kPipeName[] = L"\\\\.\\pipe\\ZoVIRAzovezidEr";
constexpr wchar_t kSplashProgram[] = L"DeDavarUzirizo";
constexpr wchar_t kJobName[] = L"ZoVIRAzovezidErLoading";
constexpr wchar_t kResourceDir[] = L"loading_uires";
constexpr DWORD kPipeBufferSize = 10240;
constexpr char kGreeting[] = "hello";
constexpr DWORD kGreetingSize = 5;
constexpr int kGreetingWaitMs = 5000;
constexpr DWORD kLookMs = 100;
// How long a splash may take to end after "exit:", and then after its kill.
constexpr DWORD kExitWaitMs = 3000;

// The process-wide record and what tests put in its place.
struct SplashSlot {
    std::mutex mutex;
    std::unique_ptr<SplashPipe> pipe;
    std::wstring testProgram;
    bool exitHookSet = false;
};

SplashSlot& Slot() {
    static SplashSlot slot;
    return slot;
}

// Registered after the handle table was made, so it runs before the table's own end.
void DestroyAtExit() {
    auto& slot = Slot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.pipe.reset();
}

}  // namespace

SplashPipe& SplashPipe::Instance() {
    auto& slot = Slot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    if (!slot.pipe) {
        // The handle table must outlive the record: made first, it is destroyed after the exit
        // hook below has run.
        win32::HandleTable::Instance();
        const std::wstring program = slot.testProgram.empty() ? kSplashProgram : slot.testProgram;
        slot.pipe = std::make_unique<SplashPipe>(Token{}, program);
        // Also at a quick exit (a start-up failure), which skips the atexit list.
        if (!slot.exitHookSet) {
            slot.exitHookSet = std::atexit(DestroyAtExit) == 0 && std::at_quick_exit(DestroyAtExit) == 0;
        }
    }
    return *slot.pipe;
}

void SplashPipe::ResetInstanceForTest(const std::wstring& program) {
    auto& slot = Slot();
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.pipe.reset();
    slot.testProgram = program;
}

SplashPipe::SplashPipe(Token, std::wstring program) : m_program(std::move(program)) {
    // A failure is not reported: every later write then fails and the splash gets no lines.
    m_pipe = CreateNamedPipeW(kPipeName, PIPE_ACCESS_DUPLEX | WRITE_DAC | FILE_FLAG_FIRST_PIPE_INSTANCE,
                              PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
                              kPipeBufferSize, kPipeBufferSize, 0, nullptr);
}

SplashPipe::~SplashPipe() {
    if (m_job) CloseHandle(m_job);  // kill-on-close ends a splash still running
    m_runner.Terminate();
    m_job = nullptr;
    if (m_pipe != INVALID_HANDLE_VALUE) CloseHandle(m_pipe);  // removes the socket file too
    // m_runner's destructor reaps the killed splash.
}

int SplashPipe::Launch() {
    const std::vector<std::wstring> arguments{
        L"--pipename", win32::PathFromNative(win32::NamedPipePath(kPipeName)),
        L"--pid",      std::to_wstring(GetCurrentProcessId()),
        L"--resoure_dir", kResourceDir};
    const int started = m_runner.Start(m_program, arguments, false);
    const HANDLE process = m_runner.GetProcess();
    if (started != 0 || !process) return started;
    m_greeting = WaitForGreeting(process);
    AssignToJob(process);
    return started;
}

SplashPipe::Greeting SplashPipe::WaitForGreeting(HANDLE process) {
    std::vector<char> buffer(1024);
    for (int remaining = kGreetingWaitMs;; remaining -= static_cast<int>(kLookMs)) {
        if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) {
            DWORD exitCode = 0;
            GetExitCodeProcess(process, &exitCode);
            return Greeting::Exited;
        }
        if (remaining <= 0) {
            TerminateProcess(process, 1);
            return Greeting::TimedOut;
        }
        // The program is closing: a splash that cannot hear "exit:" yet goes at once.
        if (EndSignalReceived()) {
            TerminateProcess(process, 1);
            return Greeting::Stopped;
        }
        DWORD peeked = 0;
        DWORD available = 0;
        if (PeekNamedPipe(m_pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &peeked, &available, nullptr) &&
            available == kGreetingSize && peeked == kGreetingSize &&
            std::memcmp(buffer.data(), kGreeting, kGreetingSize) == 0) {
            DWORD read = 0;
            ReadFile(m_pipe, buffer.data(), kGreetingSize, &read, nullptr);
            return Greeting::Greeted;
        }
        // Real time, whatever clock the UI runs on: the splash is another process. A splash
        // that ends meanwhile ends the look at once.
        WaitForSingleObject(process, kLookMs);
    }
}

void SplashPipe::AssignToJob(HANDLE process) {
    m_job = CreateJobObjectW(nullptr, kJobName);
    if (!m_job) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof(limits));
    // A splash that has ended already cannot join; nothing is lost.
    AssignProcessToJobObject(m_job, process);
}

void SplashPipe::Write(const std::string& bytes) {
    DWORD written = 0;
    WriteFile(m_pipe, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void SplashPipe::SendProgress(int percent) {
    Write("progress:" + std::to_string(percent < 0 ? 0 : percent) + "\n");
}

void SplashPipe::SendState(std::string text) {
    // A line break inside the text would reach the splash as a command line of its own.
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    Write("state:" + text + "\n");
}

void SplashPipe::End() {
    Write("exit:\n");
    OutputDebugStringW(L"等待启动动画退出\n");
    if (const HANDLE process = m_runner.GetProcess()) {
        if (WaitForSingleObject(process, kExitWaitMs) != WAIT_OBJECT_0) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, kExitWaitMs);
        }
        DWORD exitCode = 0;
        GetExitCodeProcess(process, &exitCode);
    }
    OutputDebugStringW(L"动画退出成功\n");
    if (m_job) CloseHandle(m_job);
    if (m_runner.GetProcess()) m_runner.Terminate();
    m_job = nullptr;
}
