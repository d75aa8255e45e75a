#pragma once
// Child processes over posix_spawn. A child starts from an argument vector, so no shell parses
// anything, and gets exactly three descriptors: standard input, output and error. Process
// handles are waited on with WaitForSingleObject and reaped exactly once, by this layer.

#include <string>
#include <vector>

#include "FileApi.h"
#include "SyncApi.h"
#include "WinTypes.h"

constexpr DWORD STARTF_USESHOWWINDOW = 0x1;
constexpr DWORD STARTF_USESTDHANDLES = 0x100;
constexpr DWORD STILL_ACTIVE = 259;

// The part of Windows' start-up information that has a meaning here. The show state is kept
// for callers but nothing reads it: there is no window system to ask.
struct STARTUPINFOW {
    DWORD cb;
    DWORD dwFlags;
    WORD wShowWindow;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};

// hThread is always null: a Linux process has no separate main-thread object to hand out.
struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};

// Starts `program` with argv = {program, arguments...}, the parent's environment and folder.
// A program with a '/' is used as it stands; a bare name is looked for in the running
// executable's folder, then along PATH (Windows, too, looks beside the application first).
// With STARTF_USESTDHANDLES the child's standard handles are the given pipe ends, where null or
// INVALID_HANDLE_VALUE stands for /dev/null; without it the child shares the parent's three.
// Every other descriptor is closed in the child. Failures: ERROR_FILE_NOT_FOUND when the
// program does not exist, ERROR_INVALID_HANDLE for a standard handle that is no descriptor,
// ERROR_ACCESS_DENIED when it may not be run, ERROR_GEN_FAILURE for a file that is no program.
BOOL CreateProcessArgvW(LPCWSTR program, const std::vector<std::wstring>& arguments, const STARTUPINFOW* startup,
                        PROCESS_INFORMATION* info);

// The exit status once the child has ended, STILL_ACTIVE before. A child ended by a signal
// reports 128 + the signal, except that TerminateProcess's own kill reports the code it was given.
BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);

// Sends SIGKILL and returns at once; the child is reaped by the next wait or exit-code query.
// FALSE with ERROR_ACCESS_DENIED when the child has already ended, as Windows answers.
BOOL TerminateProcess(HANDLE process, UINT exitCode);

constexpr DWORD JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE = 0x2000;

enum JOBOBJECTINFOCLASS { JobObjectExtendedLimitInformation = 9 };

// Only the limit flags have a meaning here.
struct JOBOBJECT_BASIC_LIMIT_INFORMATION {
    DWORD LimitFlags;
};
struct JOBOBJECT_EXTENDED_LIMIT_INFORMATION {
    JOBOBJECT_BASIC_LIMIT_INFORMATION BasicLimitInformation;
};

// A job is a set of this process's children; its name is kept for callers only (nothing is
// shared between processes). With the kill-on-close limit, closing the job's handle kills every
// child still in it. The end of this process cannot close it for us: a child that must die with
// its parent sets PR_SET_PDEATHSIG itself (posix_spawn cannot set it for the child).
HANDLE CreateJobObjectW(LPSECURITY_ATTRIBUTES attributes, LPCWSTR name);
// Only JobObjectExtendedLimitInformation with no flag but the kill-on-close limit;
// anything else gives FALSE with ERROR_NOT_SUPPORTED or ERROR_INVALID_PARAMETER.
BOOL SetInformationJobObject(HANDLE job, JOBOBJECTINFOCLASS infoClass, void* info, DWORD length);
// FALSE with ERROR_ACCESS_DENIED for a child that has already ended, as Windows answers.
BOOL AssignProcessToJobObject(HANDLE job, HANDLE process);
