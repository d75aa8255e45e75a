/*
 * Carries an end signal from its handler to the UI thread through a non-blocking pipe. The handler
 * sets g_received and writes a byte; GLib then calls OnWake, which empties the pipe and runs the
 * current action. Scoped objects swap that action in and out, so they must be destroyed in reverse
 * order of creation.
 */
#include "EndSignals.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

std::atomic<bool> g_received{false};
std::atomic<int> g_wakeWrite{-1};

std::function<void()>& Action() {
    static std::function<void()> action;
    return action;
}

void Wake() {
    const int fd = g_wakeWrite.load();
    const char byte = 1;
    // A full pipe already wakes the context.
    if (fd >= 0) (void)!::write(fd, &byte, 1);
}

// Async-signal-safe: an atomic store and a write.
void OnEndSignal(int /*signal*/) {
    // The write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    g_received = true;
    Wake();
    errno = saved;
}

gboolean OnWake(gint fd, GIOCondition /*condition*/, gpointer /*data*/) {
    char buffer[64];
    // Reads until the pipe is empty; a byte left behind would call this again.
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    // A copy: the action may end the scope that set it.
    if (const std::function<void()> action = Action()) action();
    return G_SOURCE_CONTINUE;
}

}  // namespace

void InstallEndSignalHandling() {
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        g_unix_fd_add(fds[0], G_IO_IN, OnWake, nullptr);
        // Set before the handlers are installed, so the first signal already finds the pipe.
        g_wakeWrite = fds[1];
    }
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigset_t ends;
    sigemptyset(&ends);
    for (const int signal : kEndSignals) {
        ::sigaction(signal, &action, nullptr);
        sigaddset(&ends, signal);
    }
    ::pthread_sigmask(SIG_UNBLOCK, &ends, nullptr);
}

bool EndSignalReceived() { return g_received; }

ScopedEndSignalAction::ScopedEndSignalAction(std::function<void()> action)
    : m_previous(std::exchange(Action(), std::move(action))) {
    // The signal's own byte may have been drained before this action was set.
    if (g_received) Wake();
}

ScopedEndSignalAction::~ScopedEndSignalAction() { Action() = std::move(m_previous); }
