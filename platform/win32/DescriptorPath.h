#pragma once
// A path that reopens an open file itself: /proc/<pid>/fd/<n>. Engines that take only a file
// name write through it into a file the program made, so a name another user replaces meanwhile
// is never written through. This process and its children (same user) can open it.

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <string_view>

namespace win32 {

// This process's id, asked of the kernel once and again in a forked child: a run names its
// files by it many times a page, and each ask is a system call.
inline pid_t ProcessId() {
    static std::atomic<pid_t> known{0};
    static const bool forgetsInChild = ::pthread_atfork(nullptr, nullptr, [] { known.store(0); }) == 0;
    pid_t pid = known.load(std::memory_order_relaxed);
    if (pid == 0 || !forgetsInChild) {
        pid = ::getpid();
        known.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

inline std::string DescriptorPath(int fd) {
    return "/proc/" + std::to_string(ProcessId()) + "/fd/" + std::to_string(fd);
}

// True for "/proc/<digits>/fd/<digits>" (of any process).
inline bool IsDescriptorPath(std::string_view path) {
    const auto digits = [&path](size_t from, size_t& to) {
        to = from;
        while (to < path.size() && path[to] >= '0' && path[to] <= '9') ++to;
        return to > from;
    };
    constexpr std::string_view kProc = "/proc/";
    constexpr std::string_view kFd = "/fd/";
    if (path.substr(0, kProc.size()) != kProc) return false;
    size_t end = 0;
    if (!digits(kProc.size(), end) || path.substr(end, kFd.size()) != kFd) return false;
    size_t last = 0;
    return digits(end + kFd.size(), last) && last == path.size();
}

}  // namespace win32
