#pragma once
// The program's entry: builds the process-wide services in their fixed order, lets the first
// instance run the main window's message loop, and tears everything down in reverse.
// Main thread, once per process (tests run it once per test process).

#include <functional>
#include <string>
#include <vector>

#include "WinTypes.h"
#include "Shell.h"

// Exit code when there is no display to show the program on.
constexpr int kExitNoDisplay = 2;
// Exit code when the single-instance lock cannot be taken (no private runtime folder).
constexpr int kExitNoInstanceLock = 4;

// Only `instance` is used; the arguments come from win32::GetProcessArguments (main's argv).
// The message loop's exit code in the first instance, 0 on every other path but a missing
// display (kExitNoDisplay), a lock that cannot be taken (kExitNoInstanceLock) and a later start
// whose launch the running one did not take (kExitNotHandedOver). An end signal at any step ends
// it with 0, as a close does.
int wWinMain(HINSTANCE instance, HINSTANCE prevInstance, LPWSTR cmdLine, int showCmd);

// True when the program's data folder and its config.ini exist.
bool CheckInstallation();

// Tests: each start-up and shut-down step is told by name; `allowHeadless` runs the program on
// off-screen windows instead of ending; `onMainLoop` runs once the main window is shown, before
// the loop.
struct StartupHooks {
    std::function<void(const std::wstring& step)> trace;
    bool allowHeadless = false;
    std::function<void()> onMainLoop;
};
void SetStartupHooksForTesting(StartupHooks hooks);
