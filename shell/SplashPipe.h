#pragma once
// The channel to the splash program: starts it, waits for its greeting, sends it progress and
// status lines, and ends it. One per process, made on first use and destroyed at process exit;
// UI thread only.

#include <memory>
#include <string>

#include "ProcessRunner.h"
#include "WinTypes.h"

class SplashPipe {
    struct Token {};

public:
    // How the greeting wait of Launch ended; Stopped: an end signal came first.
    enum class Greeting { NotWaited, Greeted, Exited, TimedOut, Stopped };

    // Creates the record and the pipe on the first call.
    static SplashPipe& Instance();
    // Tests: ends the current record as process exit does (a splash still running is killed,
    // the socket file removed) and lets the next Instance() start `program` in place of the
    // splash program (empty: the splash program again).
    static void ResetInstanceForTest(const std::wstring& program = {});

    SplashPipe(Token, std::wstring program);
    ~SplashPipe();
    SplashPipe(const SplashPipe&) = delete;
    SplashPipe& operator=(const SplashPipe&) = delete;

    // Starts the splash and waits up to 5 s for its greeting: 0 started, -23 the program is
    // missing, -22 any other failure. A splash that has not greeted by then, or when an end
    // signal comes, is killed.
    int Launch();
    // "progress:<percent>\n", negative values as 0.
    void SendProgress(int percent);
    // "state:<text>\n"; `text` is UTF-8.
    void SendState(std::string text);
    // Sends "exit:\n" and waits for the splash to end; one that is still there after 3 s is
    // killed, so a stuck splash cannot hold up the program.
    void End();

    Greeting GetGreeting() const { return m_greeting; }
    // The splash process; null before a successful Launch.
    HANDLE GetProcess() const { return m_runner.GetProcess(); }

private:
    Greeting WaitForGreeting(HANDLE process);
    void AssignToJob(HANDLE process);
    void Write(const std::string& bytes);

    HANDLE m_job = nullptr;
    ProcessRunner m_runner;
    HANDLE m_pipe = INVALID_HANDLE_VALUE;
    const std::wstring m_program;
    Greeting m_greeting = Greeting::NotWaited;
};
