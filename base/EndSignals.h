#pragma once
// The end signals (SIGTERM, SIGHUP, SIGINT: a `kill`, the session's end, Ctrl+C) from the full
// program's first instruction on. A handler notes the signal and wakes the UI thread's GLib
// context, where the action of the moment runs (end the box that is open, close the main window);
// start-up looks at EndSignalReceived between its steps. The handlers stay for the process's life:
// a further signal during the close changes nothing. Process-wide; actions are the UI thread's.

#include <functional>

// Installs the handlers, then unblocks the signals: the launcher blocks them before this process
// becomes the full program, so one sent meanwhile waits for the handler. Once, first in main().
void InstallEndSignalHandling();

// An end signal has come since InstallEndSignalHandling.
bool EndSignalReceived();

// Sets the action an end signal runs on the UI thread for the object's life, the one before
// coming back after it. When a signal has come already the action runs at the next turn of a loop.
class ScopedEndSignalAction {
public:
    explicit ScopedEndSignalAction(std::function<void()> action);
    ~ScopedEndSignalAction();
    ScopedEndSignalAction(const ScopedEndSignalAction&) = delete;
    ScopedEndSignalAction& operator=(const ScopedEndSignalAction&) = delete;

private:
    std::function<void()> m_previous;
};
