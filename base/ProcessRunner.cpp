/*
 * Children are started and talked to through Win32-style handles that stand for POSIX descriptors.
 * StartPiped makes the pipes, gives the child's ends to a ProcessRunner before its Start, and
 * closes the caller's copies once the child runs. The caller then works the remaining ends with
 * ReadPipeWaiting and WritePipeWaiting, which use poll to bound their waits. The runner holds the
 * process handle from a successful Start until its destructor, which waits for the child however
 * long it takes.
 */
#include "ProcessRunner.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "FdObject.h"
#include "HandleTable.h"
#include "PipeApi.h"

#include "FileApi.h"
#include "ProcessApi.h"
#include "Shell.h"
#include "Utf16Order.h"

namespace {

// Windows' limit on a command line, its terminating character included.
constexpr size_t kMaxCommandLine = 32767;

constexpr DWORD kPipeReadSize = 64 * 1024;
constexpr size_t kPipeWriteSize = 64 * 1024;

// Null and INVALID_HANDLE_VALUE both count as no handle, so an end that StartPiped has closed and
// reset is skipped by the destructor.
bool IsHeld(HANDLE handle) { return handle && handle != INVALID_HANDLE_VALUE; }

}  // namespace

PipeHandles::~PipeHandles() {
    if (IsHeld(writeEnd)) CloseHandle(writeEnd);
    if (IsHeld(readEnd)) CloseHandle(readEnd);
}

// The poll comes first because a read on an empty pipe would block past the wait. A signal can end
// the wait early and gives kNothing, so that result does not prove the full time has passed.
PipeRead ReadPipeWaiting(HANDLE readEnd, int waitMs, std::string& out) {
    const auto pipe = win32::HandleTable::Instance().Get<win32::FdObject>(readEnd);
    if (!pipe) return PipeRead::kFailed;
    pollfd ready{pipe->fd(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, waitMs);
    if (polled < 0) return errno == EINTR ? PipeRead::kNothing : PipeRead::kFailed;
    if (polled == 0) return PipeRead::kNothing;
    const size_t before = out.size();
    out.resize(before + kPipeReadSize);
    DWORD got = 0;
    const BOOL read = ReadFile(readEnd, out.data() + before, kPipeReadSize, &got, nullptr);
    // Cuts the string back to what really arrived: with 10 bytes held and 5 read, its size goes
    // 10, 65546, 15. A failed read brings it back to 10, so earlier data is kept.
    out.resize(before + (read ? got : 0));
    if (read) return got > 0 ? PipeRead::kData : PipeRead::kNothing;
    return GetLastError() == ERROR_BROKEN_PIPE ? PipeRead::kEnd : PipeRead::kFailed;
}

PipeWrite WritePipeWaiting(HANDLE writeEnd, int waitMs, std::string_view& bytes) {
    const auto pipe = win32::HandleTable::Instance().Get<win32::FdObject>(writeEnd);
    if (!pipe) return PipeWrite::kFailed;
    // Nothing to write counts as success without touching the pipe, so this result says nothing
    // about whether a reader is left.
    if (bytes.empty()) return PipeWrite::kData;
    // A pipe nearly always has room: the wait comes only after a write that found none.
    for (bool waited = false;; waited = true) {
        DWORD written = 0;
        if (!win32::WritePipeNow(writeEnd, bytes.data(),
                                 static_cast<DWORD>(std::min<size_t>(bytes.size(), kPipeWriteSize)), &written)) {
            return PipeWrite::kFailed;
        }
        bytes.remove_prefix(written);
        if (written > 0) return PipeWrite::kData;
        // The second miss ends the call, so it makes at most two writes with one poll between
        // them. With a wait of 0 there is a single try.
        if (waited || waitMs == 0) return PipeWrite::kNothing;
        pollfd ready{pipe->fd(), POLLOUT, 0};
        const int polled = ::poll(&ready, 1, waitMs);
        if (polled < 0) return errno == EINTR ? PipeWrite::kNothing : PipeWrite::kFailed;
        if (polled == 0) return PipeWrite::kNothing;
    }
}

ProcessRunner::~ProcessRunner() {
    if (!m_process) return;
    WaitForSingleObject(m_process, INFINITE);
    DWORD exitCode = 0;
    GetExitCodeProcess(m_process, &exitCode);
    CloseHandle(m_process);
    if (m_thread) CloseHandle(m_thread);
}

int ProcessRunner::Start(const std::wstring& program, const std::vector<std::wstring>& arguments, bool hide) {
    // One runner, one child: a second start would lose the first child's handle.
    if (m_process) return -22;
    std::wstring line;
    line.reserve(8192);
    line = program;
    for (const auto& argument : arguments) line += L' ' + argument;
    // The added 1 is the terminating character: a line of 32766 units passes, one of 32767 is
    // refused. The joined line serves only this check and CommandLine(); the child gets the
    // argument vector.
    if (Utf16Length(line) + 1 > kMaxCommandLine) return -22;
    m_commandLine = line;

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(hide ? SW_HIDE : SW_SHOWNORMAL);
    startup.hStdInput = m_stdInput;
    startup.hStdOutput = m_stdOutput;
    // An INVALID_HANDLE_VALUE that was set on purpose still counts as set and is passed on. Only a
    // runner whose SetStdError was never called falls back to the standard output.
    startup.hStdError = m_stdError.value_or(m_stdOutput);
    PROCESS_INFORMATION info{};
    if (!CreateProcessArgvW(program.c_str(), arguments, &startup, &info)) {
        return GetLastError() == ERROR_FILE_NOT_FOUND ? -23 : -22;
    }
    m_process = info.hProcess;
    m_thread = info.hThread;
    m_processId = info.dwProcessId;
    return 0;
}

bool ProcessRunner::Terminate() {
    if (!m_process) return true;
    return TerminateProcess(m_process, 1) != FALSE;
}

int StartPiped(ProcessRunner& runner, const std::wstring& program, const std::vector<std::wstring>& arguments,
               PipeHandles& output, PipeHandles* input) {
    if (!CreatePipe(&output.readEnd, &output.writeEnd, nullptr, 0)) return -22;
    if (input && !CreatePipe(&input->readEnd, &input->writeEnd, nullptr, 0)) return -22;
    runner.SetStdOutput(output.writeEnd);
    runner.SetStdError(INVALID_HANDLE_VALUE);
    if (input) runner.SetStdInput(input->readEnd);
    const int started = runner.Start(program, arguments, true);
    if (started != 0) return started;
    CloseHandle(output.writeEnd);
    // Reset so that the destructor of PipeHandles does not close the same handle a second time.
    output.writeEnd = INVALID_HANDLE_VALUE;
    if (input) {
        // If this copy stayed open, the pipe would still have a reader after the child's exit, and
        // writes to it would not fail.
        CloseHandle(input->readEnd);
        input->readEnd = INVALID_HANDLE_VALUE;
    }
    return 0;
}
