#pragma once
// Starts one child program with the standard handles its caller chose, then waits for it or
// kills it. Owned by one caller on one thread; the destructor waits for a running child, so a
// caller that must not block calls Terminate first.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "WinTypes.h"

// The two ends of an anonymous pipe (CreatePipe). Both start as INVALID_HANDLE_VALUE; each end
// still held is closed on destruction, the write end first.
struct PipeHandles {
    PipeHandles() = default;
    ~PipeHandles();
    PipeHandles(const PipeHandles&) = delete;
    PipeHandles& operator=(const PipeHandles&) = delete;

    HANDLE readEnd = INVALID_HANDLE_VALUE;
    HANDLE writeEnd = INVALID_HANDLE_VALUE;
};

// What one look at a pipe's read end found.
enum class PipeRead {
    kData,     // bytes were appended
    kNothing,  // nothing came within the wait
    kEnd,      // every write end is closed and nothing is left
    kFailed,   // the read failed
};

// Waits up to `waitMs` (0: does not wait) for bytes on the read end of an anonymous pipe and
// appends what is there, at most 64 KiB, to `out`. Never blocks longer, so a caller can look at
// its cancel flag between calls.
PipeRead ReadPipeWaiting(HANDLE readEnd, int waitMs, std::string& out);

// What one wait for room in a pipe's write end did.
enum class PipeWrite {
    kData,     // bytes were written
    kNothing,  // the pipe stayed full through the wait
    kFailed,   // the write failed: nobody reads any more, or another error
};

// Waits up to `waitMs` (0: does not wait) for room in the write end of an anonymous pipe and
// writes what fits of `bytes`, taking what was written off its front. Never blocks longer (the
// end is made non-blocking for good), so a caller can look at its cancel flag between calls.
PipeWrite WritePipeWaiting(HANDLE writeEnd, int waitMs, std::string_view& bytes);

class ProcessRunner {
public:
    ProcessRunner() = default;
    ~ProcessRunner();
    ProcessRunner(const ProcessRunner&) = delete;
    ProcessRunner& operator=(const ProcessRunner&) = delete;

    // The child's standard input, and its standard output and error; INVALID_HANDLE_VALUE (the
    // start value) gives it /dev/null. Its standard error is its standard output unless set
    // apart.
    void SetStdInput(HANDLE handle) { m_stdInput = handle; }
    void SetStdOutput(HANDLE handle) { m_stdOutput = handle; }
    void SetStdError(HANDLE handle) { m_stdError = handle; }

    // 0 started; -23 the program does not exist; -22 the command line (program and arguments
    // joined by single spaces) reaches 32767 UTF-16 units, or any other failure. Arguments
    // reach the child one by one, as given: callers must not quote them. `hide` is kept for
    // callers; without a window system there is nothing to show or hide. A runner that holds a
    // child already gives -22.
    int Start(const std::wstring& program, const std::vector<std::wstring>& arguments, bool hide);
    // True when no child is held, else whether the kill was delivered (exit code 1). The
    // handle stays held; the destructor reaps the child.
    bool Terminate();

    HANDLE GetProcess() const { return m_process; }
    // The child's process id; 0 before a start.
    DWORD ProcessId() const { return m_processId; }
    const std::wstring& CommandLine() const { return m_commandLine; }

private:
    std::wstring m_commandLine;
    HANDLE m_stdInput = INVALID_HANDLE_VALUE;
    HANDLE m_stdOutput = INVALID_HANDLE_VALUE;
    std::optional<HANDLE> m_stdError;  // none: the standard output's
    HANDLE m_process = nullptr;
    HANDLE m_thread = nullptr;
    DWORD m_processId = 0;
};

// Starts `program` on `runner` with a pipe from its standard output to `output`'s read end and,
// when `input` is given, one from `input`'s write end to its standard input. Its standard error
// is /dev/null: what the loader or a library prints before the child has set its records apart
// (a stale LD_PRELOAD makes ld.so print a line first) never mixes into them. The child's ends are
// closed here once it holds them: only the child may hold them, or its end would never show.
// ProcessRunner::Start's code, or -22 when a pipe could not be made.
int StartPiped(ProcessRunner& runner, const std::wstring& program, const std::vector<std::wstring>& arguments,
               PipeHandles& output, PipeHandles* input = nullptr);
