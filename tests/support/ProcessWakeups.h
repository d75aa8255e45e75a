#pragma once
// How often a running process woke up and how much processor time it took, from /proc: the
// context switches of all its threads (a thread that sleeps and wakes switches once) and the
// user and system clock ticks of the whole process. Header-only so the benchmarks share it.

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

namespace testing_support {

struct ProcessActivity {
    std::map<std::string, uint64_t> switches;  // voluntary and involuntary, by thread id
    uint64_t ticks = 0;                         // utime + stime, in clock ticks
};

inline uint64_t StatusCount(const std::filesystem::path& status, const std::string& field) {
    std::ifstream in(status);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1));
    }
    return 0;
}

// The process's counts now.
inline ProcessActivity ReadProcessActivity(pid_t pid) {
    namespace fs = std::filesystem;
    ProcessActivity activity;
    const fs::path proc = fs::path("/proc") / std::to_string(pid);
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(proc / "task", ec)) {
        activity.switches[task.path().filename().string()] =
            StatusCount(task.path() / "status", "voluntary_ctxt_switches") +
            StatusCount(task.path() / "status", "nonvoluntary_ctxt_switches");
    }
    std::ifstream stat(proc / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which sits in parentheses and may hold spaces.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return activity;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) activity.ticks += std::stoull(field);
    }
    return activity;
}

// The switches between two readings: those of the threads seen in `after` (a thread that started
// meanwhile with all of its own). A thread that ended meanwhile took its count along.
inline uint64_t SwitchesBetween(const ProcessActivity& before, const ProcessActivity& after) {
    uint64_t switches = 0;
    for (const auto& [thread, count] : after.switches) {
        const auto earlier = before.switches.find(thread);
        const uint64_t base = earlier != before.switches.end() ? earlier->second : 0;
        if (count > base) switches += count - base;
    }
    return switches;
}

// The fewest switches of `pid` seen in one window of `windowSeconds`, windows taken one after
// another until one has fewer than `below` or `seconds` have passed (work that is ending settles
// first).
inline uint64_t FewestSwitchesInAWindow(pid_t pid, int windowSeconds, uint64_t below, int seconds) {
    uint64_t fewest = UINT64_MAX;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (fewest >= below && std::chrono::steady_clock::now() < deadline) {
        const ProcessActivity before = ReadProcessActivity(pid);
        std::this_thread::sleep_for(std::chrono::seconds(windowSeconds));
        const ProcessActivity after = ReadProcessActivity(pid);
        fewest = std::min(fewest, SwitchesBetween(before, after));
    }
    return fewest;
}

}  // namespace testing_support
