#include "BoundedChild.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "ScopedFd.h"

namespace {

// More than any answer; a child writing past it is not answering.
constexpr size_t kMostAnswerBytes = 1 << 20;

// Killed and reaped unless it was reaped already.
class ScopedChild {
public:
    explicit ScopedChild(pid_t pid) : m_pid(pid) {}
    ~ScopedChild() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    ScopedChild(const ScopedChild&) = delete;
    ScopedChild& operator=(const ScopedChild&) = delete;

    // The child's exit status once it ended normally; -1 while it runs or when it did not.
    int Ended() {
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) != m_pid) return -1;
        m_pid = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool Running() const { return m_pid > 0; }

private:
    pid_t m_pid;
};

// The address space the process holds now, in bytes; 0 when unknown.
uint64_t AddressSpace() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    return read ? pages * uint64_t(::sysconf(_SC_PAGESIZE)) : 0;
}

// In the child, before the work: its own bounds, and the default end for a crash (the
// program's crash report is for the program, not for a child it let go).
void BoundChild(uint64_t memory) {
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) ::signal(sig, SIG_DFL);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    const uint64_t held = AddressSpace();
    if (held == 0) _exit(127);
    rlimit space{};
    ::getrlimit(RLIMIT_AS, &space);
    const rlim_t wanted = rlim_t(held + memory);
    if (space.rlim_max == RLIM_INFINITY || wanted < space.rlim_max) space.rlim_cur = wanted;
    else space.rlim_cur = space.rlim_max;
    if (::setrlimit(RLIMIT_AS, &space) != 0) _exit(127);
}

}  // namespace

bool BoundedChild::Run(const std::function<void(int fd)>& work, uint64_t memory, std::chrono::milliseconds deadline,
                       std::string& answer) {
    answer.clear();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return false;
    win32::ScopedFd readEnd(ends[0]);
    win32::ScopedFd writeEnd(ends[1]);
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        readEnd.release();
        BoundChild(memory);
        work(writeEnd.get());
        _exit(0);
    }
    ScopedChild child(pid);
    writeEnd.Reset();
    const auto end = std::chrono::steady_clock::now() + deadline;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{readEnd.get(), POLLIN, 0};
        const int got = ::poll(&ready, 1, int(left.count()));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        const ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        answer.append(buffer, size_t(n));
        if (answer.size() > kMostAnswerBytes) return false;
    }
    // The child closed its end: it is leaving, but is held to the same deadline.
    while (std::chrono::steady_clock::now() < end) {
        const int status = child.Ended();
        if (status >= 0) return status == 0;
        if (!child.Running()) return false;
        ::usleep(1000);
    }
    return false;
}
